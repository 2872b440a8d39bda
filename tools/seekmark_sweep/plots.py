"""Charts drawn by gnuplot. Each chart is one self-contained script NAME.gp (the
data sit inside it) that writes NAME.png and NAME.svg in its own folder, so a user
can edit the script and run `gnuplot NAME.gp` again. Building a script is pure;
draw() runs gnuplot.

Every text that can carry a name, a pattern or anything read from a file reaches
gnuplot through quoted(): gnuplot expands backquotes and @macros on every line
except inside single-quoted strings, and reads backslash escapes only in
double-quoted ones, so a single-quoted string is taken as it is written."""

import math
import shutil
import subprocess
import unicodedata
from pathlib import Path

from .folder import replace_file
from .modes import Mode

from .stats import MIN_MEDIAN_MS, fit_slope

SIZE = "1100,640"


def visible(character):
    """A character as a chart shows it: control characters and bytes that were not
    UTF-8 as \\xNN."""
    code = ord(character)
    if 0xDC80 <= code <= 0xDCFF:          # a byte kept by surrogateescape
        return "\\x%02x" % (code - 0xDC00)
    if unicodedata.category(character) in ("Cc", "Cs", "Zl", "Zp"):
        return "\\x%02x" % code if code < 0x100 else "\\u%04x" % code
    return character


def visible_text(text):
    return "".join(visible(c) for c in str(text))


def quoted(text):
    """text as a gnuplot string expression that gnuplot cannot expand: single-quoted
    pieces (a quote doubled), joined by the constant "\\n" where text has a line feed."""
    lines = str(text).split("\n")
    pieces = ["'" + visible_text(line).replace("'", "''") + "'"
              for line in lines]
    return ' . "\\n" . '.join(pieces)


def show_number(value):
    """1000000 -> 10^6; other values as written."""
    if value >= 100 and math.log10(value).is_integer():
        return "10^%d" % round(math.log10(value))
    return str(value)


def values_phrase(name, values):
    values = sorted(set(values))
    if not values:
        return None
    if len(values) > 4:
        return "%s=%s..%s" % (name, show_number(values[0]), show_number(values[-1]))
    return "%s=%s" % (name, ", ".join(show_number(v) for v in values))


def title(what, points, repeats, date):
    """'what - n=10^6 - σ=2, 4 - 3 repeats - date' from the points drawn; repeats is
    a number, or the numbers of several sweeps ('1, 3 repeats')."""
    parts = []
    for name, key in (("n", "n"), ("σ", "sigma")):
        phrase = values_phrase(name, [f["n"] if key == "n" else f["sigma"]
                                      for f, _, _ in points if f[key] != ""])
        if phrase:
            parts.append(phrase)
    texts = sorted({f["series"] for f, _, _ in points if f["mode"].own_text})
    parts += texts
    counts = sorted({repeats} if isinstance(repeats, int) else set(repeats or ()))
    if counts:
        parts.append("%s repeat%s" % (", ".join(str(count) for count in counts),
                                      "" if counts == [1] else "s"))
    parts.append(date)
    return what + "\n" + " — ".join(parts)


def datablock(name, pairs):
    return "$%s << EOD\n%s\nEOD\n" % (name, "\n".join("%r %r" % pair for pair in pairs))


def script(name, settings, blocks, plot_body):
    """A gnuplot script writing name.png and name.svg."""
    return "".join([
        "# Drawn by seekmark-sweep; edit it and run it with gnuplot in this folder.\n",
        "set encoding utf8\n",
        *blocks,
        settings,
        'do for [format in "png svg"] {\n',
        '    if (format eq "png") {\n',
        '        set terminal pngcairo noenhanced size %s font "sans,11"\n' % SIZE,
        '    } else {\n',
        '        set terminal svg noenhanced size %s dynamic font "sans,11"\n' % SIZE,
        '    }\n',
        '    set output %s . "." . format\n' % quoted(name),
        plot_body,
        "    set output\n",
        "}\n"])


def series_title(fields, prefix, several_n):
    label = prefix + fields["series"]
    return label + (", n=%s" % show_number(fields["n"]) if several_n else "")


def per_alignment_chart(points, chart_title, prefix_of=lambda fields: ""):
    """Comparisons per alignment against m: per-run points and the expectation, one
    series per sigma or text (and n). None when no point has data."""
    groups, order = {}, []
    for fields, pooled, runs in points:
        if pooled["comparisons_per_alignment"] is None:
            continue
        key = (prefix_of(fields), fields["series"], fields["n"])
        if key not in groups:
            order.append(key)
            groups[key] = (fields, [], [])
        _, measured, expected = groups[key]
        measured += [(run["m"], run["count"] / run["alignments"]) for run in runs
                     if run["ok"] and run["alignments"] > 0]
        expected.append((pooled["m_mean"], pooled["expected_per_alignment"]))
    if not order:
        return None
    several_n = len({key[2] for key in order}) > 1
    blocks, plots = [], []
    for k, key in enumerate(order, start=1):
        fields, measured, expected = groups[key]
        label = series_title(fields, key[0], several_n)
        blocks.append(datablock("runs%d" % k, measured))
        blocks.append(datablock("expected%d" % k, sorted(expected)))
        plots.append("$runs%d using 1:2 with points pt 7 ps 0.7 lc %d title %s"
                     % (k, k, quoted(label + ": runs")))
        plots.append("$expected%d using 1:2 with linespoints pt 6 lw 2 dt 2 lc %d title %s"
                     % (k, k, quoted(label + ": expected")))
    settings = "".join([
        "set title %s\n" % quoted(chart_title),
        "set xlabel \"pattern length m (bytes)\"\n",
        "set ylabel \"comparisons per alignment\"\n",
        "set xrange [0:*]\nset yrange [0:*]\nset grid\nset key outside right top\n"])
    return blocks, settings, "    plot " + ", \\\n         ".join(plots) + "\n"


def growth_chart(points, chart_title, prefix_of=lambda fields: ""):
    """Comparisons and milliseconds against n, log-log, one series per series and m,
    the fitted slope in the legend (for milliseconds, fitted to medians of 10 ms or
    more only). None unless some series has two or more n."""
    groups, order = {}, []
    for fields, pooled, _ in points:
        if pooled["comparisons_per_alignment"] is None:
            continue
        length = fields["m"] if fields["m"] != "" else "%s words" % fields["word_count"]
        key = (prefix_of(fields) + fields["series"], length)
        if key not in groups:
            order.append(key)
            groups[key] = []
        groups[key].append((fields["n"], pooled["comparisons"] / pooled["good"],
                            pooled["ms_median"]))
    order = [key for key in order if len({n for n, _, _ in groups[key]}) > 1]
    if not order:
        return None
    blocks, left, right = [], [], []
    for k, key in enumerate(order, start=1):
        rows = sorted(groups[key])
        counts = [(n, c) for n, c, _ in rows if c > 0]
        times = [(n, t) for n, _, t in rows if t > 0]
        name = "%s, m=%s" % key if not str(key[1]).endswith("words") else "%s, %s" % key
        blocks.append(datablock("count%d" % k, counts))
        blocks.append(datablock("ms%d" % k, times))
        timed = [(n, t) for n, t in times if t >= MIN_MEDIAN_MS]
        for target, data, pairs, fitted in ((left, "count", counts, counts),
                                            (right, "ms", times, timed)):
            slope = fit_slope(fitted)
            label = name + (": slope %.2f" % slope if slope is not None else "")
            if pairs:
                target.append("$%s%d using 1:2 with linespoints pt 7 lw 2 lc %d title %s"
                              % (data, k, k, quoted(label)))
    settings = "".join([
        "set logscale xy\nset grid\nset key left top\n",
        "set xlabel \"text length n (bytes)\"\n"])
    panels = [("comparisons (mean per run)", left), ("milliseconds (median)", right)]
    panels = [(label, plotted) for label, plotted in panels if plotted]
    body = "    set multiplot layout 1,%d title %s\n" % (len(panels), quoted(chart_title))
    for label, plotted in panels:
        body += "    set ylabel %s\n    plot %s\n" % (quoted(label),
                                                     ", \\\n         ".join(plotted))
    body += "    unset multiplot\n"
    return blocks, settings, body


def sigma_chart(points, chart_title, prefix_of=lambda fields: ""):
    """Nanoseconds per comparison against sigma, pooled over m and repeats, one series
    per n, from the points whose median is long enough to time. None unless two or
    more sigma have such points."""
    totals = {}
    for fields, pooled, _ in points:
        # Runs shorter than MIN_MEDIAN_MS are mostly clock granularity.
        if fields["mode"] is not Mode.UNIFORM or not pooled["comparisons"] \
                or pooled["ms_median"] < MIN_MEDIAN_MS:
            continue
        key = (prefix_of(fields), fields["n"])
        ms, count = totals.setdefault(key, {}).get(fields["sigma"], (0, 0))
        totals[key][fields["sigma"]] = (ms + pooled["ms_total"], count + pooled["comparisons"])
    keys = [key for key in totals if len(totals[key]) > 1]
    if not keys:
        return None
    blocks, plots = [], []
    for k, key in enumerate(keys, start=1):
        pairs = [(sigma, ms * 1e6 / count) for sigma, (ms, count) in sorted(totals[key].items())]
        blocks.append(datablock("ns%d" % k, pairs))
        plots.append("$ns%d using 1:2 with linespoints pt 7 lw 2 lc %d title %s"
                     % (k, k, quoted("%sn=%s" % (key[0], show_number(key[1])))))
    settings = "".join([
        "set title %s\n" % quoted(chart_title),
        "set logscale x 2\nset xrange [1.5:*]\nset yrange [0:*]\nset grid\nset key right top\n",
        "set xlabel \"alphabet size σ\"\n",
        "set ylabel \"nanoseconds per comparison\"\n"])
    return blocks, settings, "    plot " + ", \\\n         ".join(plots) + "\n"


CHARTS = {
    "m": ("per-alignment", "Comparisons per alignment", per_alignment_chart),
    "n": ("growth-n", "Growth with n", growth_chart),
    "sigma": ("sigma", "Time per comparison", sigma_chart),
}


def chart_script(kind, name, points, repeats, date, prefix_of=lambda fields: "", note=None):
    """The script for one kind of chart ('m', 'n' or 'sigma'), or None without data;
    a note is one more line of the title."""
    _, what, build = CHARTS[kind]
    heading = title(what, points, repeats, date) + ("\n" + note if note else "")
    built = build(points, heading, prefix_of)
    if built is None:
        return None
    blocks, settings, body = built
    return script(name, settings, blocks, body)


def chart_files(name):
    return [name + suffix for suffix in (".gp", ".png", ".svg")]


def draw(folder, name, text):
    """Writes name.gp in folder (a Folder, which lists what is written, or a path) and
    runs gnuplot there; gives the files written and a note when nothing could be
    drawn."""
    if hasattr(folder, "record"):
        for file in chart_files(name):
            folder.record(file)
        folder = folder.path
    folder = Path(folder)
    gp = folder / (name + ".gp")
    replace_file(gp, text.encode("utf-8", "surrogateescape"))
    if shutil.which("gnuplot") is None:
        return [gp], "gnuplot is not installed (Debian: gnuplot-nox); %s kept" % gp
    done = subprocess.run(["gnuplot", gp.name], cwd=folder, capture_output=True, check=False)
    made = [path for path in (folder / (name + ".png"), folder / (name + ".svg"))
            if path.exists()]
    if done.returncode != 0:
        message = done.stderr.decode("utf-8", "replace").strip().splitlines()
        return [gp] + made, "gnuplot failed on %s: %s" % (gp, message[-1] if message else "")
    return [gp] + made, None
