"""The pure parts of the sweep: no file system, no processes."""
