"""Charts drawn by gnuplot. Each chart is one self-contained script NAME.gp (the
data sit inside it) that writes NAME.png and NAME.svg in its own folder, so a user
can edit the script and run `gnuplot NAME.gp` again. Building a script is pure;
draw() runs gnuplot.

Every chart follows the same rules. A measured point carries min-max error bars
over its runs. Ranges leave headroom, so that no point sits on the frame; panels
that share an axis share its range; log axes are labelled in powers of ten. A
chart whose axis would have one value is not drawn. The title names exactly the
series drawn, and a note under the chart lists the points left out and why.
Colours are dark enough to read on white.

Every text that can carry a name, a pattern or anything read from a file reaches
gnuplot through quoted(): gnuplot expands backquotes and @macros on every line
except inside single-quoted strings, and reads backslash escapes only in
double-quoted ones, so a single-quoted string is taken as it is written."""

import math
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from ..messages import visible_text
from ..model.modes import Mode
from ..store.manifest import replace_file

from ..model.stats import MIN_MEDIAN_MS, listing

SIZE = "1100,640"
TALL = "1100,900"


def quoted(text):
    """text as a gnuplot string expression that gnuplot cannot expand: single-quoted
    pieces (a quote doubled), joined by the constant "\\n" where text has a line feed.
    Gnuplot reads a doubled quote at a piece's start as an empty string, so quotes
    that begin a line are the constant "'" instead."""
    pieces = []
    for line in str(text).split("\n"):
        rest = line.lstrip("'")
        pieces.append(" . ".join(['"\'"'] * (len(line) - len(rest))
                                 + ["'" + visible_text(rest).replace("'", "''") + "'"]))
    return ' . "\\n" . '.join(pieces)


# Dark enough to read on white; no yellow. Series past the last reuse them with
# other point shapes.
COLOURS = ("#1f4e9c", "#c0392b", "#2e8b3e", "#7b3fa0", "#d35400", "#138d90", "#8b5a2b",
           "#c2185b", "#4d4d4d", "#5d7a1f")
SHAPES = (7, 5, 9, 11, 13, 15)
SUPERSCRIPT = str.maketrans("-0123456789", "⁻⁰¹²³⁴⁵⁶⁷⁸⁹")
TITLE_WIDTH = 70     # characters of a title line, which centres over the plot
BAND = 0.02          # the fit chart's band: measured within 2% of expected
MAX_SERIES = 12      # series in one chart of growth with n


LEGEND_WIDTH = 34    # characters of a legend entry; the table names it in full
# Two-sided 95% quantiles of Student's t by degrees of freedom; 1.96 beyond.
T_95 = (12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228, 2.201, 2.179,
        2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064,
        2.060, 2.056, 2.052, 2.048, 2.045, 2.042)


def colour(k, hollow=False):
    """The line colour and point shape of the k-th series (from 1); hollow, the
    shape's outline (gnuplot numbers it one below the filled one)."""
    return 'lc rgb "%s" pt %d' % (COLOURS[(k - 1) % len(COLOURS)],
                                  SHAPES[(k - 1) // len(COLOURS) % len(SHAPES)] - hollow)


def legend(text):
    """A legend entry no wider than LEGEND_WIDTH characters, so that the legend
    leaves the plot its room: a longer name keeps its start and its end."""
    text = visible_text(text)
    if len(text) <= LEGEND_WIDTH:
        return text
    half = (LEGEND_WIDTH - 1) // 2
    return text[:half] + "…" + text[-(LEGEND_WIDTH - 1 - half):]


def with_gaps(rows, grid):
    """Rows sorted by x, with an empty row (None) wherever a value of grid lies
    between two of them: gnuplot draws no line across it, since nothing was
    measured there for this series."""
    rows = sorted(rows, key=lambda row: row[0])
    out = []
    for row in rows:
        if out and any(out[-1][0] < x < row[0] for x in grid):
            out.append(None)
        out.append(row)
    return out


def slope_interval(pairs):
    """(slope, half-width of its 95% confidence interval) of the least-squares fit
    of log y on log x over (x, y) pairs with x, y > 0; (None, None) when fewer than
    two distinct x remain, and the half-width None when the fit leaves no degree of
    freedom."""
    usable = [(math.log(x), math.log(y)) for x, y in pairs if x > 0 and y > 0]
    if len({x for x, _ in usable}) < 2:
        return None, None
    count = len(usable)
    mean_x = sum(x for x, _ in usable) / count
    mean_y = sum(y for _, y in usable) / count
    spread = sum((x - mean_x) ** 2 for x, _ in usable)
    slope = sum((x - mean_x) * (y - mean_y) for x, y in usable) / spread
    if count < 3:
        return slope, None
    residual = sum((y - mean_y - slope * (x - mean_x)) ** 2 for x, y in usable)
    error = math.sqrt(residual / (count - 2) / spread)
    t = T_95[count - 3] if count - 2 <= len(T_95) else 1.96
    return slope, t * error


def slope_words(pairs):
    """'slope 1.00 ± 0.02' (95% confidence), or '' when no slope can be fitted."""
    slope, half = slope_interval(pairs)
    if slope is None:
        return ""
    return "slope %.2f" % slope + (" ± %.2f" % half if half is not None else "")


def show_number(value):
    """1000000 -> 10⁶; other values as written."""
    if value >= 100 and math.log10(value).is_integer():
        return power_of_ten(round(math.log10(value)))
    return str(value)


def power_of_ten(exponent):
    """10 with a superscript exponent, as a tick label: 10⁶."""
    return "10" + str(exponent).translate(SUPERSCRIPT)


def values_phrase(name, values):
    values = sorted(set(values))
    if not values:
        return None
    if len(values) > 4:
        return "%s=%s..%s" % (name, show_number(values[0]), show_number(values[-1]))
    return "%s=%s" % (name, ", ".join(show_number(v) for v in values))


def title(what, points, repeats, date):
    """'what - n=10^6 - σ=2, 4 - worst case - 3 repeats - date' from the points
    drawn: the σ of uniform texts, and every other series by its name; repeats is
    a number, or the numbers of several sweeps ('1, 3 repeats')."""
    parts = []
    phrase = values_phrase("n", [f["n"] for f, _, _ in points if f["n"] != ""])
    if phrase:
        parts.append(phrase)
    phrase = values_phrase("σ", [f["sigma"] for f, _, _ in points
                                 if f["mode"] is Mode.UNIFORM and f["sigma"] != ""])
    if phrase:
        parts.append(phrase)
    named = []
    for fields, _, _ in points:
        if fields["mode"] is not Mode.UNIFORM and fields["series"] not in named:
            named.append(fields["series"])
    parts += sorted(named)
    counts = sorted({repeats} if isinstance(repeats, int) else set(repeats or ()))
    if counts:
        parts.append("%s repeat%s" % (", ".join(str(count) for count in counts),
                                      "" if counts == [1] else "s"))
    parts.append(date)
    lines = [what, ""]
    for part in parts:
        if lines[-1] and len(lines[-1]) + len(part) > TITLE_WIDTH:
            lines.append("")
        lines[-1] += (" — " if lines[-1] else "") + part
    return "\n".join(lines)


def datablock(name, rows):
    """Rows of numbers as a named gnuplot data block; a row None is an empty line,
    where gnuplot breaks the line it draws."""
    return "$%s << EOD\n%s\nEOD\n" % (name, "\n".join(
        "" if row is None else " ".join("%r" % value for value in row) for row in rows))


def point_label(fields, prefix=""):
    length = "m=%s" % fields["m"] if fields["m"] != "" else "%s words" % fields["word_count"]
    return "%s%s n=%s %s" % (prefix, fields["series"], show_number(fields["n"]), length)


def left_out_note(left):
    """The note under a chart: [(point label, why)] -> text, or None."""
    reasons = []
    for _, why in left:
        if why not in reasons:
            reasons.append(why)
    if not reasons:
        return None
    return "left out: " + "; ".join(
        "%s: %s" % (why, listing([label for label, reason in left if reason == why], most=3)
                    .replace("; ", ", ")) for why in reasons)


def linear_range(values, low=None):
    """[bottom:top] with a tenth of the values' span as headroom on each side, the
    bottom no lower than low when given."""
    values = list(values) or [0.0, 1.0]
    small, large = min(values), max(values)
    span = large - small or abs(large) * 0.1 or 1.0
    bottom = small - 0.1 * span
    return "[%r:%r]" % (bottom if low is None else max(low, bottom), large + 0.1 * span)


def log_bottom(values):
    """The bottom of a log axis over the positive values."""
    return 10 ** (math.log10(min([value for value in values if value > 0] or [1])) - 0.1)


def log_range(values):
    """(range, tics) of a log axis over the positive values: a margin of a tenth of
    a decade on each side, a tick at each power of ten (every second, third...
    when there are many), labelled 10⁵."""
    values = [value for value in values if value > 0] or [1]
    low = math.log10(log_bottom(values))
    high = math.log10(max(values)) + 0.1
    first, last = math.floor(low), math.ceil(high)
    step = max(1, -(-(last - first) // 8))
    tics = ", ".join("%s %r" % (quoted(power_of_ten(k)), 10.0 ** k)
                     for k in range(first, last + 1, step))
    return "[%r:%r]" % (10 ** low, 10 ** high), "(%s)" % tics


def log_axis(axis, values):
    """gnuplot settings of a log axis over values."""
    span, tics = log_range(values)
    return "set logscale %s\nset %srange %s\nset %stics %s\nset m%stics 10\n" % (
        axis, axis, span, axis, tics, axis)


def note_settings(left):
    """A label under the chart listing the points left out, and room for it."""
    note = left_out_note(left)
    if note is None:
        return ""
    return ("set bmargin 6\nset label 100 %s at screen 0.01, screen 0.025 left font \",9\"\n"
            % quoted(note))


def script(name, settings, blocks, plot_body, formats=("png", "svg"), size=SIZE):
    """A gnuplot script writing name.png and name.svg (or the formats given). The
    SVG is static: no mouse script."""
    return "".join([
        "# Drawn by seekmark-sweep; edit it and run it with gnuplot in this folder.\n",
        "set encoding utf8\n",
        *blocks,
        settings,
        'do for [format in "%s"] {\n' % " ".join(formats),
        '    if (format eq "png") {\n',
        '        set terminal pngcairo noenhanced size %s font "sans,11"\n' % size,
        '    } else {\n',
        '        set terminal svg noenhanced size %s dynamic standalone font "sans,11"\n' % size,
        '    }\n',
        '    set output %s . "." . format\n' % quoted(name),
        plot_body,
        "    set output\n",
        "}\n"])


def series_title(fields, prefix, several_n):
    label = prefix + fields["series"]
    return label + (", n=%s" % show_number(fields["n"]) if several_n else "")


def run_ratios(runs):
    return [run["count"] / run["alignments"] for run in runs
            if run["ok"] and run["alignments"] > 0]


def failed(points, prefix_of, keep=lambda fields: True):
    """The points without a good run, as (label, why) for the note."""
    return [(point_label(fields, prefix_of(fields)), "failed") for fields, pooled, _ in points
            if keep(fields) and pooled["comparisons_per_alignment"] is None]


def at_most_a_dozen(order, name_of):
    """(the series to draw, [(name, why)] of those left out): at most MAX_SERIES,
    evenly spread over order, the first and the last included. gnuplot's time grows
    faster than the number of series, and a legend of more cannot be read."""
    if len(order) <= MAX_SERIES:
        return order, []
    step = (len(order) - 1) / (MAX_SERIES - 1)
    kept = {order[round(k * step)] for k in range(MAX_SERIES)}
    return ([key for key in order if key in kept],
            [(name_of(key), "more series than one chart shows (all are in summary.csv)")
             for key in order if key not in kept])


def per_alignment_chart(points, what, repeats, date, prefix_of=lambda fields: ""):
    """Comparisons per alignment against m: each point pooled over its runs, with the
    runs' min-max, and the expectation, one series per sigma or text (and n). None
    unless two or more m have data."""
    groups, order, drawn = {}, [], []
    for fields, pooled, runs in points:
        if pooled["comparisons_per_alignment"] is None:
            continue
        key = (prefix_of(fields), fields["series"], fields["n"])
        if key not in groups:
            order.append(key)
            groups[key] = (fields, [])
        ratios = run_ratios(runs)
        groups[key][1].append((pooled["m_mean"], pooled["comparisons_per_alignment"],
                               min(ratios), max(ratios), pooled["expected_per_alignment"]))
        drawn.append((fields, pooled, runs))
    if len({row[0] for _, rows in groups.values() for row in rows}) < 2:
        return None
    several_n = len({key[2] for key in order}) > 1
    order, left = at_most_a_dozen(order, lambda key: series_title(groups[key][0], key[0],
                                                                    several_n))
    shown = set(order)
    drawn = [point for point in drawn
             if (prefix_of(point[0]), point[0]["series"], point[0]["n"]) in shown]
    blocks, plots, tops = [], [], []
    for k, key in enumerate(order, start=1):
        fields, rows = groups[key]
        label = legend(series_title(fields, key[0], several_n))
        blocks.append(datablock("point%d" % k, sorted(rows)))
        tops += [value for row in rows for value in row[1:]]
        plots.append("$point%d using 1:2:3:4 with yerrorbars ps 0.8 lw 1.5 %s title %s"
                     % (k, colour(k), quoted(label)))
        plots.append("$point%d using 1:5 with lines lw 2 dt 2 %s title %s"
                     % (k, colour(k), quoted(label + ": expected")))
    largest = max(row[0] for _, rows in groups.values() for row in rows)
    settings = "".join([
        "set title %s\n" % quoted(title(what, drawn, repeats, date)),
        "set xlabel \"pattern length m (bytes)\"\n",
        "set ylabel \"comparisons per alignment (pooled; bars: min–max of runs; "
        "dashed: expected)\"\n",
        "set xrange [0:%r]\nset yrange %s\n" % (largest + 1, linear_range(tops, low=0)),
        "set grid\nset key outside right top\n",
        note_settings(failed(points, prefix_of) + left)])
    return blocks, settings, "    plot " + ", \\\n         ".join(plots) + "\n"


def series_name(key):
    """A growth series, (series, m or word count), as its legend names it."""
    return "%s, m=%s" % key if not str(key[1]).endswith("words") else "%s, %s" % key


def growth_chart(points, what, repeats, date, prefix_of=lambda fields: ""):
    """Comparisons and milliseconds against n, log-log, one series per series and m,
    each point with its runs' min-max. The slope in the legend is a least-squares
    fit of log y on log n over every run, with its 95% confidence interval; a
    point whose median is under 10 ms is drawn hollow and its runs are left out of
    the fit of the milliseconds. Both panels share the n axis, and no line crosses
    an n of the grid that the series did not measure. None unless some series has
    two or more n."""
    groups, order, grid = {}, [], set()
    for fields, pooled, runs in points:
        grid.add(fields["n"])
        if pooled["comparisons_per_alignment"] is None:
            continue
        length = fields["m"] if fields["m"] != "" else "%s words" % fields["word_count"]
        key = (prefix_of(fields) + fields["series"], length)
        if key not in groups:
            order.append(key)
            groups[key] = []
        good = [run for run in runs if run["ok"] and run["alignments"] > 0]
        counts = [run["count"] for run in good]
        groups[key].append((fields["n"], pooled["comparisons"] / pooled["good"],
                            min(counts), max(counts), pooled["ms_median"], pooled["ms_min"],
                            pooled["ms_max"], (fields, pooled, runs), good))
    order = [key for key in order if len({row[0] for row in groups[key]}) > 1]
    if not order:
        return None
    order, missing = at_most_a_dozen(order, series_name)
    blocks, left, right, drawn = [], [], [], []
    counted, timed_values, lengths, coarse_any = [], [], [], False
    ms_blocks = []
    for k, key in enumerate(order, start=1):
        rows = sorted(groups[key], key=lambda row: row[0])
        drawn += [row[7] for row in rows]
        lengths += [row[0] for row in rows]
        counts = [row[:4] for row in rows if row[1] > 0]
        times = [(row[0], row[4], row[5], row[6]) for row in rows if row[4] > 0]
        missing += [(point_label(row[7][0], prefix_of(row[7][0])), "0 ms on a log axis")
                    for row in rows if row[4] <= 0]
        counted += [value for row in counts for value in row[1:]]
        timed_values += [value for row in times for value in row[1:] if value > 0]
        name = legend(series_name(key))
        count_slope = slope_words([(row[0], run["count"]) for row in rows for run in row[8]])
        ms_slope = slope_words([(row[0], run["milliseconds"]) for row in rows
                                if row[4] >= MIN_MEDIAN_MS for run in row[8]])
        blocks.append(datablock("count%d" % k, with_gaps(counts, grid)))
        if counts:
            left.append("$count%d using 1:2:3:4 with yerrorlines lw 2 %s title %s"
                        % (k, colour(k), quoted(name + (": " + count_slope if count_slope
                                                        else ""))))
        if times:
            timed = [row for row in times if row[1] >= MIN_MEDIAN_MS]
            coarse = [row for row in times if row[1] < MIN_MEDIAN_MS]
            coarse_any = coarse_any or bool(coarse)
            ms_blocks += [("ms%d" % k, with_gaps(times, grid)), ("timed%d" % k, timed),
                          ("coarse%d" % k, coarse)]
            right.append("$ms%d using 1:2 with lines lw 2 %s title %s"
                         % (k, colour(k), quoted(name + (": " + ms_slope if ms_slope
                                                          else ""))))
            if timed:
                right.append("$timed%d using 1:2:3:4 with yerrorbars lw 2 ps 1.2 %s notitle"
                             % (k, colour(k)))
            if coarse:
                right.append("$coarse%d using 1:2:3:4 with yerrorbars lw 2 ps 1.2 %s notitle"
                             % (k, colour(k, hollow=True)))
    if coarse_any:
        right.append("keyentry with points pt 6 ps 1.2 lc rgb \"black\" title "
                     "\"hollow: median under 10 ms, not fitted\"")
    # The lower end of an error bar at 0 ms cannot be drawn on a log axis (gnuplot
    # would drop the bar): it stops at the frame.
    bottom = log_bottom(timed_values)
    blocks += [datablock(name, [None if row is None else
                                (row[0], row[1], row[2] if row[2] > 0 else bottom, row[3])
                                for row in rows]) for name, rows in ms_blocks]
    missing = failed(points, prefix_of) + missing
    chart_title = title(what, drawn, repeats, date)
    # Fixed margins: both panels line up on n, and the legends share the right side.
    settings = "".join([
        "set grid\nset key outside right top title \"slope: least squares over every run, "
        "±95% CI\"\n",
        "set lmargin at screen 0.09\nset rmargin at screen 0.64\n",
        "set xlabel \"text length n (bytes)\"\n",
        log_axis("x", lengths)])
    panels = [("comparisons per run (mean; bars: min–max)", left, counted),
              ("milliseconds (median; bars: min–max)", right, timed_values)]
    panels = [panel for panel in panels if panel[1]]
    note = note_settings(missing)
    body = "    set multiplot layout %d,1 title %s\n" % (len(panels), quoted(chart_title))
    for index, (label, plotted, values) in enumerate(panels):
        body += "    " + log_axis("y", values).replace("\n", "\n    ")
        body += "set ylabel %s\n" % quoted(label)
        if note:
            body += "    " + note.replace("\n", "\n    ") if index == 0 else \
                "    unset label 100\n"
        body += "    plot %s\n" % ", \\\n         ".join(plotted)
    body += "    unset multiplot\n"
    return blocks, settings, body


def sigma_chart(points, what, repeats, date, prefix_of=lambda fields: ""):
    """Nanoseconds per comparison against sigma, pooled over m and repeats, with the
    runs' min-max, one series per n, from the points whose median is long enough
    to time. None unless two or more sigma have such points."""
    totals, drawn, left, pooled_lengths, grid = {}, [], [], {}, set()
    for fields, pooled, runs in points:
        if fields["mode"] is Mode.UNIFORM:
            grid.add(fields["sigma"])
        if fields["mode"] is not Mode.UNIFORM:
            continue
        if not pooled["comparisons"]:
            left += failed([(fields, pooled, runs)], prefix_of)
            continue
        # Runs shorter than MIN_MEDIAN_MS are mostly clock granularity.
        if pooled["ms_median"] < MIN_MEDIAN_MS:
            left.append((point_label(fields, prefix_of(fields)),
                         "median under %d ms" % MIN_MEDIAN_MS))
            continue
        key = (prefix_of(fields), fields["n"])
        ms, count, each = totals.setdefault(key, {}).get(fields["sigma"], (0, 0, []))
        # A run of 0 ms was too short for the clock: its time per comparison is unknown.
        each = each + [run["milliseconds"] * 1e6 / run["count"] for run in runs
                       if run["ok"] and run["count"] > 0 and run["milliseconds"] > 0]
        totals[key][fields["sigma"]] = (ms + pooled["ms_total"], count + pooled["comparisons"],
                                        each)
        pooled_lengths.setdefault(key, set()).add(
            fields["m"] if fields["m"] != "" else "%s words" % fields["word_count"])
        drawn.append((fields, pooled, runs))
    keys = [key for key in totals if len(totals[key]) > 1]
    if not keys:
        return None
    keys, dropped = at_most_a_dozen(keys, lambda key: "%sn=%s" % (key[0], show_number(key[1])))
    left = left + dropped
    shown = set(keys)
    drawn = [point for point in drawn if (prefix_of(point[0]), point[0]["n"]) in shown]
    blocks, plots, tops, sigmas = [], [], [], set()
    for k, key in enumerate(keys, start=1):
        rows = [(sigma, ms * 1e6 / count, min(each or [ms * 1e6 / count]),
                 max(each or [ms * 1e6 / count]))
                for sigma, (ms, count, each) in sorted(totals[key].items())]
        sigmas |= {row[0] for row in rows}
        tops += [row[3] for row in rows]
        blocks.append(datablock("ns%d" % k, with_gaps(rows, grid)))
        lengths = sorted(pooled_lengths[key], key=lambda value: (isinstance(value, str), value))
        plots.append("$ns%d using 1:2:3:4 with yerrorlines lw 2 %s title %s"
                     % (k, colour(k), quoted(legend("%sn=%s, %s" % (
                         key[0], show_number(key[1]), values_phrase("m", lengths)
                         if all(isinstance(value, int) for value in lengths)
                         else ", ".join(str(value) for value in lengths))))))
    settings = "".join([
        "set title %s\n" % quoted(title(what, drawn, repeats, date)),
        "set logscale x 2\nset xrange [%r:%r]\n" % (min(sigmas) / 1.4, max(sigmas) * 1.4),
        "set xtics (%s)\n" % ", ".join("%d" % sigma for sigma in sorted(sigmas)),
        "set yrange %s\nset grid\nset key outside right top\n" % linear_range(tops + [0],
                                                                               low=0),
        "set xlabel \"alphabet size σ\"\n",
        "set ylabel \"nanoseconds per comparison (bars: min–max of runs over 0 ms)\"\n",
        note_settings(left)])
    return blocks, settings, "    plot " + ", \\\n         ".join(plots) + "\n"


def fit_chart(points, what, repeats, date, prefix_of=lambda fields: ""):
    """The pooled measured/expected ratio of each point against m (or, when m does
    not vary, against n), with a band at ±2% and a line at 1. None unless that
    axis has two or more values."""
    good = [(fields, pooled, runs) for fields, pooled, runs in points
            if pooled["ratio"] is not None]
    by_m = len({pooled["m_mean"] for _, pooled, _ in good}) > 1
    if not by_m and len({fields["n"] for fields, _, _ in good}) < 2:
        return None
    groups, order = {}, []
    for fields, pooled, runs in good:
        if by_m:
            key, x = (prefix_of(fields) + fields["series"], fields["n"]), pooled["m_mean"]
        else:
            key, x = (prefix_of(fields) + fields["series"], fields["m"] if fields["m"] != ""
                      else "%s words" % fields["word_count"]), fields["n"]
        if key not in groups:
            order.append(key)
            groups[key] = []
        ratios = [run["count"] / run["alignments"] / run["expected"] for run in runs
                  if run["ok"] and run["alignments"] > 0 and run["expected"]]
        groups[key].append((x, pooled["ratio"], min(ratios or [pooled["ratio"]]),
                            max(ratios or [pooled["ratio"]])))
    several = len({key[1] for key in order}) > 1

    def name_of(key):
        if not several:
            return key[0]
        return key[0] + (", n=%s" % show_number(key[1]) if by_m else
                         ", %s" % key[1] if str(key[1]).endswith("words") else
                         ", m=%s" % key[1])
    order, left = at_most_a_dozen(order, name_of)
    grid = {fields["m"] if by_m else fields["n"] for fields, _, _ in points} - {""}
    blocks, plots, ratios = [], [], [1 - BAND, 1 + BAND]
    for k, key in enumerate(order, start=1):
        rows = sorted(groups[key])
        ratios += [value for row in rows for value in row[1:]]
        blocks.append(datablock("ratio%d" % k, with_gaps(rows, grid)))
        plots.append("$ratio%d using 1:2:3:4 with yerrorlines lw 1.5 ps 0.8 %s title %s"
                     % (k, colour(k), quoted(legend(name_of(key)))))
    low, high = min(ratios), max(ratios)
    pad = 0.1 * (high - low)
    xs = [row[0] for key in order for row in groups[key]]
    if by_m:
        axis = ("set xlabel \"pattern length m (bytes)\"\nset xrange [0:%r]\n"
                % (max(xs) + 1))
    else:
        axis = "set xlabel \"text length n (bytes)\"\n" + log_axis("x", xs)
    settings = "".join([
        "set title %s\n" % quoted(title(what, good, repeats, date)),
        axis,
        "set ylabel \"measured / expected comparisons per alignment (pooled; bars: "
        "min–max of runs)\"\n",
        "set yrange [%r:%r]\nset grid\nset key outside right top\n" % (low - pad, high + pad),
        "set object 1 rect from graph 0, first %r to graph 1, first %r behind "
        "fillcolor rgb \"#dde6f0\" fillstyle solid 1.0 noborder\n" % (1 - BAND, 1 + BAND),
        note_settings(failed(points, prefix_of) + left)])
    plots = ["1 with lines lw 2 lc rgb \"black\" title \"expected (1)\"",
             "keyentry with boxes fillcolor rgb \"#dde6f0\" fillstyle solid 1.0 noborder "
             "title \"within ±2%\""] + plots
    return blocks, settings, "    plot " + ", \\\n         ".join(plots) + "\n"


CHARTS = {
    "m": ("per-alignment", "Comparisons per alignment", per_alignment_chart),
    "n": ("growth-n", "Growth with n", growth_chart),
    "sigma": ("sigma", "Time per comparison", sigma_chart),
    "ratio": ("fit", "Measured against expected comparisons", fit_chart),
}


def chart_script(kind, name, points, repeats, date, prefix_of=lambda fields: "", note=None,
                 formats=("png", "svg")):
    """The script for one kind of chart ('m', 'n', 'sigma' or 'ratio'), or None
    without data; a note, when given, is said under the chart above the list of
    points left out."""
    _, what, build = CHARTS[kind]
    built = build(points, what, repeats, date, prefix_of)
    if built is None:
        return None
    blocks, settings, body = built
    if note:
        settings += ("set bmargin 7\nset label 101 %s at screen 0.01, screen 0.06 left "
                     "font \",9\"\n" % quoted(note))
    # Growth has its two panels one above the other, each as wide as a chart.
    return script(name, settings, blocks, body, formats, TALL if kind == "n" else SIZE)


def chart_files(name):
    return [name + suffix for suffix in (".gp", ".png", ".svg")]


def all_chart_files():
    """The files of every chart a sweep draws."""
    return [file for name, _, _ in CHARTS.values() for file in chart_files(name)]


def draw(folder, name, text):
    """Writes name.gp in folder (a Folder, which lists what is written, or a path) and
    runs gnuplot there; gives the files written and a note when nothing could be
    drawn. gnuplot draws in a private folder of its own, and each file is renamed
    over its name: a link there is replaced, never written through."""
    if hasattr(folder, "record"):
        for file in chart_files(name):
            folder.record(file)
        folder = folder.path
    folder = Path(folder)
    gp = folder / (name + ".gp")
    data = text.encode("utf-8", "surrogateescape")
    replace_file(gp, data)
    if shutil.which("gnuplot") is None:
        return [gp], "gnuplot is not installed (Debian: gnuplot-nox); %s kept" % gp
    private = Path(tempfile.mkdtemp(prefix=".charts-", dir=folder))
    try:
        # The script as written, not as read back from a name others may replace.
        (private / gp.name).write_bytes(data)
        done = subprocess.run(["gnuplot", gp.name], cwd=private, capture_output=True,
                              check=False)
        made = []
        for drawn in (name + ".png", name + ".svg"):
            if (private / drawn).is_file():
                os.replace(private / drawn, folder / drawn)
                made.append(folder / drawn)
    finally:
        shutil.rmtree(private, ignore_errors=True)     # made by mkdtemp above: only ours
    if done.returncode != 0:
        message = done.stderr.decode("utf-8", "replace").strip().splitlines()
        return [gp] + made, "gnuplot failed on %s: %s" % (gp, message[-1] if message else "")
    return [gp] + made, None
