"""seekmark-sweep: repeated seekmark runs over text length n, pattern length m and
alphabet size sigma, with pooled statistics, expectations, records, charts, reports
and replay. The layers, from the top: main.py and commands/, then process/, export/,
store/ and model/ (see docs/sweep.md, "Where the code lives")."""
