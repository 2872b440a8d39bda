"""The sweep folder format, owned in one place: its file names, the manifest,
runs.csv, summary.csv and meta.json, each read with checks and written safely."""
