"""summary.csv, one row per point: its columns and its rows from the pooled
statistics of each point."""

SUMMARY_COLUMNS = ["mode", "series", "n", "m", "sigma", "word_count", "runs", "failures",
                   "ms_median", "ms_min", "ms_max", "ms_mad", "outliers",
                   "ns_per_comparison", "alignments",
                   "comparisons_per_alignment", "expected_per_alignment", "ratio", "model",
                   "model_order", "exact_per_alignment", "z", "host"]



def summary_rows(points):
    """[(point fields, pooled statistics)] -> rows with SUMMARY_COLUMNS."""
    rows = []
    for fields, pooled in points:
        row = {column: "" for column in SUMMARY_COLUMNS}
        row.update({name: value for name, value in fields.items() if name in SUMMARY_COLUMNS},
                   mode=getattr(fields["mode"], "value", fields["mode"]))
        for column in SUMMARY_COLUMNS:
            value = pooled.get(column)
            if value is not None:
                row[column] = round(value, 6) if isinstance(value, float) else value
        rows.append(row)
    return rows

