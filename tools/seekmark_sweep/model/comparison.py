"""Two sweeps side by side: their points matched, their timings set against each
other, and their counts checked. Pure: takes run rows as runs.csv holds them
(strings) or as the sweep holds them (numbers), gives plain data and text.

A point is matched by mode, n, pattern length (or word count) and σ, or, for a
sweep of given texts, the text's name (its series) and the text itself: its
recorded SHA-256, or its path in rows that record none. Texts that share a name
are thus never pooled into one point, nor their counts compared. Two runs are paired by
their repeat number. A pair's counts must be equal when both runs searched the
same text (same SHA-256) for the same pattern: the count depends on nothing
else. Such a pair whose counts differ makes the verdict "differ"."""

from ..messages import visible_text
from .points import as_run, mode_of, number
from .stats import pool
from .texts import decode_pattern

HEADINGS = ["series", "n", "m", "A median ms", "A min-max", "A MAD", "B median ms",
            "B min-max", "B MAD", "B/A", "counts"]


def point_key(row):
    """(mode, n, m, word count, σ or (series, text)) of a run row, numbers as
    numbers; text is what tells given texts apart, '' for generated ones."""
    words = number(row.get("word_count"))
    sigma = number(row.get("sigma"))
    mode = mode_of(row)
    text = (row.get("text_sha256") or row.get("text", "")) if mode and mode.own_text else ""
    return (row.get("mode", ""), number(row.get("n")),
            None if words is not None else number(row.get("m")), words,
            sigma if sigma is not None else (row.get("series", ""), text))


def grouped(rows):
    """{key: [rows]} in the order keys first appear."""
    groups = {}
    for row in rows:
        groups.setdefault(point_key(row), []).append(row)
    return groups


def same_input(row_a, row_b):
    """Whether two runs searched the same text for the same pattern (the same
    bytes, whichever way each row wrote them down)."""
    if row_a.get("text_sha256") in ("", None) \
            or row_a.get("text_sha256") != row_b.get("text_sha256"):
        return False
    pattern_a, pattern_b = pattern_bytes(row_a), pattern_bytes(row_b)
    return pattern_a is not None and pattern_a == pattern_b


def pattern_bytes(row):
    """The row's pattern as bytes; None when there is none or it does not decode."""
    value = row.get("pattern")
    if value in ("", None):
        return None
    try:
        return decode_pattern(value, row.get("pattern_encoding"))
    except (ValueError, UnicodeError):
        return None


def count_check(rows_a, rows_b):
    """{'pairs': runs paired with the same input and counts on both sides, 'differ':
    how many of those pairs have different counts, 'state': 'equal', 'differ' or
    'not comparable' (no such pair: other seeds or texts, or failed runs)}."""
    by_repeat = {number(row.get("repeat")): row for row in rows_b}
    pairs = differ = 0
    for row_a in rows_a:
        row_b = by_repeat.get(number(row_a.get("repeat")))
        if row_b is None or not same_input(row_a, row_b):
            continue
        count_a, count_b = number(row_a.get("count")), number(row_b.get("count"))
        if count_a is None or count_b is None:
            continue
        pairs += 1
        differ += count_a != count_b
    state = "differ" if differ else "equal" if pairs else "not comparable"
    return {"pairs": pairs, "differ": differ, "state": state}


def timing(rows):
    pooled = pool([as_run(row) for row in rows])
    return {"runs": pooled["runs"], "failures": pooled["failures"],
            "ms_median": pooled["ms_median"], "ms_min": pooled["ms_min"],
            "ms_max": pooled["ms_max"], "ms_mad": pooled["ms_mad"]}


def compare(rows_a, rows_b):
    """The comparison of sweep A with sweep B: {'points': [...], 'only_a': [...],
    'only_b': [...], 'counts_differ': bool}. Each point: mode, series, n, m,
    word_count, sigma, 'a' and 'b' (runs, failures, ms_median, ms_min, ms_max, ms_mad),
    'ratio' (B's median over A's; None when A's is 0 or unknown) and 'counts'
    (see count_check). Points in A's order, then those only in B. only_a and
    only_b hold the unmatched points' mode, series, n, m, word_count, sigma."""
    groups_a, groups_b = grouped(rows_a), grouped(rows_b)
    points, only_a = [], []
    for key, mine in groups_a.items():
        if key not in groups_b:
            only_a.append(described(mine[0]))
            continue
        theirs = groups_b[key]
        a, b = timing(mine), timing(theirs)
        ratio = (b["ms_median"] / a["ms_median"]
                 if a["ms_median"] and b["ms_median"] is not None else None)
        points.append(dict(described(mine[0]), a=a, b=b, ratio=ratio,
                           counts=count_check(mine, theirs)))
    only_b = [described(theirs[0]) for key, theirs in groups_b.items()
              if key not in groups_a]
    return {"points": points, "only_a": only_a, "only_b": only_b,
            "counts_differ": any(point["counts"]["differ"] for point in points)}


def described(row):
    mode, n, m, words, sigma = point_key(row)
    return {"mode": mode, "series": row.get("series", ""), "n": n, "m": m,
            "word_count": words, "sigma": sigma if isinstance(sigma, int) else None}


def shown(value, digits):
    """A number with the given decimals; "-" for None."""
    return "-" if value is None else "%.*f" % (digits, value)


def span(side):
    return "-" if side["ms_min"] is None else "%s-%s" % (shown(side["ms_min"], 0),
                                                         shown(side["ms_max"], 0))


def counts_cell(counts):
    if counts["state"] == "differ":
        return "DIFFER in %d of %d runs" % (counts["differ"], counts["pairs"])
    return counts["state"]


def cells(comparison):
    """The table as lists of strings: matched points, then unmatched ones."""
    lines = []
    for point in comparison["points"]:
        length = "%d words" % point["word_count"] if point["word_count"] is not None \
            else shown(point["m"], 0)
        lines.append([point["series"], shown(point["n"], 0), length,
                      shown(point["a"]["ms_median"], 1), span(point["a"]),
                      shown(point["a"]["ms_mad"], 1),
                      shown(point["b"]["ms_median"], 1), span(point["b"]),
                      shown(point["b"]["ms_mad"], 1),
                      shown(point["ratio"], 3), counts_cell(point["counts"])])
    for side, which in (("only_a", "only in A"), ("only_b", "only in B")):
        for point in comparison[side]:
            length = "%d words" % point["word_count"] if point["word_count"] is not None \
                else shown(point["m"], 0)
            lines.append([point["series"], shown(point["n"], 0), length]
                         + ["-"] * (len(HEADINGS) - 4) + [which])
    return lines


def verdict(comparison):
    """One line for the end of the table."""
    if comparison["counts_differ"]:
        bad = sum(1 for point in comparison["points"] if point["counts"]["differ"])
        return ("counts differ at %d point%s where both sweeps searched the same text "
                "for the same pattern" % (bad, "" if bad == 1 else "s"))
    pairs = sum(point["counts"]["pairs"] for point in comparison["points"])
    if not pairs:
        return ("no run of A searched the same text for the same pattern as a run of B: "
                "no counts compared")
    return "counts equal in all %d runs that searched the same text for the same " \
           "pattern" % pairs


def plain_table(comparison):
    lines = [HEADINGS] + [[visible_text(cell) for cell in line] for line in cells(comparison)]
    widths = [max(len(line[k]) for line in lines) for k in range(len(HEADINGS))]
    text = ["  ".join(cell.ljust(width) if k in (0, len(HEADINGS) - 1) else
                      cell.rjust(width) for k, (cell, width) in enumerate(zip(line, widths)))
            .rstrip() for line in lines]
    return "\n".join(text) + "\n" + verdict(comparison) + "\n"
