"""seekmark-sweep: repeated seekmark runs over text length n, pattern length m and
alphabet size sigma, with pooled statistics, expectations, records, charts and replay."""
