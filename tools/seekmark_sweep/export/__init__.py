"""What a sweep's records are turned into: the end table in each format, the
charts, and the files they are written to."""
