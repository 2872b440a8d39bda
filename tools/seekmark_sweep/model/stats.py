"""Expectations and pooled statistics; pure functions over plain numbers.

A run's alignments are the alignments the search examined: its match position
(the match is found at that alignment), or n - m + 1 when nothing matched. A
point pools its runs: comparisons per alignment is the sum of counts over the
sum of alignments, so a run that examined many alignments weighs more than one
that matched early."""

import math
import statistics

MIN_MEDIAN_MS = 10
MIN_ALIGNMENTS = 10**6


def uniform_expectation(sigma, m):
    """Comparisons per alignment in a uniform text over sigma symbols:
    sum over k < m of sigma^-k = (1 - sigma^-m) / (1 - 1/sigma)."""
    return (1 - sigma ** -m) / (1 - 1 / sigma)


def zero_order_expectation(frequency, pattern):
    """Comparisons per alignment when each text byte is drawn independently with the
    given frequencies: sum over k < m of the product over i < k of f(p_i)."""
    total, prefix = 0.0, 1.0
    for byte in pattern:
        total += prefix
        prefix *= frequency.get(byte, 0.0)
    return total


def alignments(n, m, match_position):
    """The alignments one run examined."""
    return match_position if match_position else max(n - m + 1, 0)


def pool(runs):
    """Statistics of one point from its runs, each a dict with 'ok', 'count',
    'milliseconds', 'alignments' and 'expected' (per alignment), the spread of the
    times among them (see spread()). Failed runs and
    runs without alignments count as failures and add nothing else. Nanoseconds per
    comparison stay unknown (None) when every run took 0 ms: the clock could not see
    them."""
    good = [run for run in runs if run["ok"] and run["alignments"] > 0]
    result = {"runs": len(runs), "failures": len(runs) - len(good), "ms_median": None,
              "ms_min": None, "ms_max": None, "ns_per_comparison": None,
              "comparisons_per_alignment": None, "expected_per_alignment": None,
              "ratio": None, "alignments": 0, "comparisons": 0, "ms_total": 0,
              "good": len(good), "ms_mad": None, "outliers": None}
    if not good:
        return result
    times = [run["milliseconds"] for run in good]
    count = sum(run["count"] for run in good)
    aligned = sum(run["alignments"] for run in good)
    expected = sum(run["expected"] * run["alignments"] for run in good) / aligned
    measured = count / aligned
    result.update(ms_median=statistics.median(times), ms_min=min(times), ms_max=max(times),
                  comparisons_per_alignment=measured, expected_per_alignment=expected,
                  ratio=measured / expected if expected else None,
                  alignments=aligned, comparisons=count, ms_total=sum(times),
                  ns_per_comparison=sum(times) * 1e6 / count if count and sum(times) else None,
                  **spread(times), **theory_of(good))
    return result


def theory_of(good):
    """The model that gave a given text's expectation and the lowest order it used,
    and, where the runs carry the exact mean per alignment over the patterns cut
    from the text and its spread across them, that mean and the z-score of the
    runs' mean: how many standard errors sd / sqrt(runs) it lies from it."""
    result = {"model": good[0].get("model") or None, "model_order": None,
              "exact_per_alignment": None, "z": None}
    orders = [run["model_order"] for run in good if run.get("model_order") is not None]
    if result["model"] and orders:
        result["model_order"] = min(orders)
    exacts = [run.get("exact") for run in good]
    if None in exacts or not exacts:
        return result
    exact = sum(exacts) / len(exacts)
    sd = sum(run["exact_sd"] or 0.0 for run in good) / len(good)
    mean = sum(run["count"] / run["alignments"] for run in good) / len(good)
    result["exact_per_alignment"] = exact
    if sd > 0:
        result["z"] = (mean - exact) / (sd / math.sqrt(len(good)))
    elif mean == exact:
        result["z"] = 0.0
    return result


def point_warnings(points):
    """What to tell the user about the points' figures: [(label, pooled statistics)]
    -> sentences, one per kind of trouble, naming the points it concerns."""
    short = [label for label, pooled in points
             if pooled["ms_median"] is not None and pooled["ms_median"] < MIN_MEDIAN_MS]
    few = [label for label, pooled in points
           if pooled["ms_median"] is not None and pooled["alignments"] < MIN_ALIGNMENTS]
    said = []
    if short:
        said.append("median under %d ms at %s: the clock ticks in whole milliseconds, so "
                    "these timings are coarse; use longer texts (--text-lengths)"
                    % (MIN_MEDIAN_MS, listing(short)))
    if few:
        said.append("fewer than 10^6 alignments examined in all at %s: comparisons per "
                    "alignment scatter there; raise --repeat or the text length"
                    % listing(few))
    return said


def listing(labels, most=4):
    shown = "; ".join(labels[:most])
    more = len(labels) - most
    return shown + ("; and %d more point%s" % (more, "" if more == 1 else "s") if more > 0
                    else "")


def load_warning(load, cores):
    if cores and load > cores:
        return ("the load average %.2f exceeds the %d cores: other work competes with "
                "seekmark and the milliseconds will be noisy" % (load, cores))
    return None


def fit_slope(points):
    """Least-squares slope of log y against log x over (x, y) pairs with x, y > 0;
    None when fewer than two distinct x remain."""
    usable = [(math.log(x), math.log(y)) for x, y in points if x > 0 and y > 0]
    if len({x for x, _ in usable}) < 2:
        return None
    mean_x = sum(x for x, _ in usable) / len(usable)
    mean_y = sum(y for _, y in usable) / len(usable)
    spread = sum((x - mean_x) ** 2 for x, _ in usable)
    return sum((x - mean_x) * (y - mean_y) for x, y in usable) / spread


OUTLIER_MADS = 5
MIN_RUNS_FOR_OUTLIERS = 5


def median_absolute_deviation(values):
    """The median of the distances from the median; None for no values."""
    if not values:
        return None
    middle = statistics.median(values)
    return statistics.median(abs(value - middle) for value in values)


def outliers(values, resolution=1):
    """The positions (indexes into values) of the values outside median ±
    OUTLIER_MADS median absolute deviations; [] when there are fewer than
    MIN_RUNS_FOR_OUTLIERS values, too few for a median and its spread to say what
    is usual. The deviation is taken as at least resolution, the clock's tick (1 ms
    for whole milliseconds): when most runs took the same whole number of ticks the
    deviation is 0, and a run one tick off is not an outlier."""
    if len(values) < MIN_RUNS_FOR_OUTLIERS:
        return []
    middle = statistics.median(values)
    reach = OUTLIER_MADS * max(median_absolute_deviation(values), resolution)
    return [index for index, value in enumerate(values) if abs(value - middle) > reach]


def spread(times, resolution=1):
    """The spread of one point's good run times: {'ms_mad': median absolute
    deviation or None, 'outliers': how many runs lie outside median ± OUTLIER_MADS
    deviations, or None when the point has too few runs to tell}."""
    return {"ms_mad": median_absolute_deviation(times),
            "outliers": len(outliers(times, resolution))
            if len(times) >= MIN_RUNS_FOR_OUTLIERS else None}


def outlier_warning(points, load=None, cores=None):
    """The end-of-sweep warning about outliers: [(label, outliers, runs)] -> one
    sentence naming the points that had outliers and how many, or None when none
    had. When the load average exceeded the cores, the sentence ends with that as a
    likely cause."""
    hit = [(label, count, runs) for label, count, runs in points if count]
    if not hit:
        return None
    said = ("statistical outliers (runs outside the median ± %d median absolute "
            "deviations) at %d point%s: %s; rerun on a quiet machine, or raise --repeat"
            % (OUTLIER_MADS, len(hit), "" if len(hit) == 1 else "s",
               listing(["%s (%d of %d runs)" % entry for entry in hit])))
    busy = load_warning(load, cores) if load is not None else None
    return said + ("; " + busy if busy else "")
