"""The names of a sweep folder's files, and the limits on what is read back.

A sweep folder holds runs.csv (one row per run), summary.csv (one row per point),
meta.json (how the sweep was made), manifest.json (every name the tool wrote
there), the charts, and while it runs the scratch folder work/."""

MANIFEST = "manifest.json"
RUNS, SUMMARY, META, REPLAY = "runs.csv", "summary.csv", "meta.json", "replay.csv"
WORK, TEXTS = "work", "texts"
# Held by the one process that writes the folder; never listed in the manifest.
LOCK = "lock"
# What seekmark, its generators and the sweep leave in WORK.
SCRATCH = ("text.txt", "pattern.txt", "result.txt", "temp_file_text", "temp_file_pattern",
           "dictionary.txt")
ENCODING = {"encoding": "utf-8", "errors": "surrogateescape"}   # names stay byte for byte
# Far more than the tool writes: a larger meta.json or manifest, or a longer line of
# runs.csv, is refused rather than read whole into memory.
MAX_JSON, MAX_LINE = 1 << 26, 1 << 22
