"""Run rows grouped into points, and each point's pooled statistics. Pure: takes
rows as written to runs.csv (strings) or as the sweep holds them (numbers)."""

from .modes import Mode
from .stats import pool

POINT_FIELDS = ("mode", "series", "n", "m", "sigma", "word_count")


def number(value):
    """A CSV field back to int or float; None for an empty field."""
    if value in ("", None):
        return None
    if isinstance(value, (int, float)):
        return value
    try:
        return int(value)
    except ValueError:
        return float(value)


def mode_of(row):
    """The row's Mode: rows read back hold one, rows of a running sweep its name."""
    mode = row.get("mode")
    return mode if isinstance(mode, Mode) else Mode.named(mode)


def point_key(row):
    """Runs with word counts differ in m; their point is the word count. Own texts
    are told apart by path, since two may share a file name."""
    words = number(row.get("word_count"))
    length = ("words", words) if words is not None else ("m", number(row.get("m")))
    path = row.get("text", "") if mode_of(row).own_text else ""
    return (row["series"], path, number(row["n"]), length)


def as_run(row):
    count, alignments = number(row.get("count")), number(row.get("alignments"))
    ok = count is not None and number(row.get("exit_status")) == 0
    return {"ok": ok, "count": count or 0, "alignments": alignments or 0,
            "milliseconds": number(row.get("milliseconds")) or 0,
            "expected": number(row.get("expected_per_alignment")) or 0.0,
            "m": number(row.get("m")) or 0, "model": row.get("model") or "",
            "model_order": number(row.get("model_order")),
            "exact": number(row.get("exact_per_alignment")),
            "exact_sd": number(row.get("exact_sd"))}


def summarize(rows):
    """[(point fields, pooled statistics, [runs])] in the order points first appear."""
    order, members = [], {}
    for row in rows:
        key = point_key(row)
        if key not in members:
            order.append(key)
            members[key] = []
        members[key].append(row)
    result = []
    for key in order:
        mine = members[key]
        first = mine[0]
        fields = {name: number(first.get(name)) if name in ("n", "sigma", "word_count")
                  else first.get(name, "") for name in POINT_FIELDS}
        runs = [as_run(row) for row in mine]
        if fields["word_count"] is not None:
            fields["m"] = ""
        else:
            fields["m"] = number(first.get("m"))
        fields = {name: "" if value is None else value for name, value in fields.items()}
        fields["mode"] = mode_of(first)
        # A given text's path tells apart two texts of one file name (not a column).
        fields["text"] = first.get("text", "") if fields["mode"].own_text else ""
        pooled = pool(runs)
        good = [run for run in runs if run["ok"] and run["alignments"] > 0]
        pooled["m_mean"] = sum(run["m"] for run in good) / len(good) if good else None
        result.append((fields, pooled, runs))
    return result
