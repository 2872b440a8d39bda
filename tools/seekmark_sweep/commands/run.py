"""`seekmark-sweep run`: a sweep over a grid of n, m and σ into --out DIR, or one
shard of it; every check that can be made before the first run is made first.
(`run --resume DIR` is the command of its own in resume.py.)"""

import argparse
import random

from ..errors import UsageError
from ..export.files import check_exports
from ..messages import PROGRAM
from ..model import axes, plan as plans
from ..model.modes import DEFAULT_MODEL, Patterns, model_order
from ..options import bounded, output_options, value_list
from ..process import engine, resumption, seekmark
from ..process.inputs import (check_exact_memory, check_pattern_windows, find_dictionary,
                             readable_texts)
from ..store.layout import META
from ..store.meta import read_meta
from ..store.outfolder import check_out, lock_out, make_out

NAME = "run"
MAX_REPEAT = 100000


def model_name(text):
    """An argparse type: a model of a given text's expectation."""
    if model_order(text) is None:
        raise argparse.ArgumentTypeError("'%s' is neither zero, markov nor markov:K, K a "
                                         "whole number of 0..99" % text)
    return text


def declare(commands):
    run = commands.add_parser(NAME, help="run a sweep into --out DIR")
    grid_options = run.add_argument_group("axes (lists such as 1,2,8, ranges such as 1..16, "
                                          "1..64+8 or 1e4..1e8x10)")
    grid_options.add_argument("--text-lengths", metavar="LIST", type=value_list(axes.text_lengths),
                              help="text lengths n; for --texts, each text's first n bytes")
    grid_options.add_argument("--pattern-lengths", metavar="LIST",
                              type=value_list(axes.pattern_lengths),
                              help="pattern lengths m, 1..511")
    grid_options.add_argument("--alphabets", metavar="LIST", type=value_list(axes.alphabets),
                              help="uniform random texts over σ symbols, σ in 2..256")
    grid_options.add_argument("--word-counts", metavar="LIST", type=value_list(axes.word_counts),
                              help="patterns of that many dictionary words (wordbrew), on --texts")
    grid_options.add_argument("--texts", metavar="FILE", nargs="+",
                              help="your own texts; patterns are cut from them")
    grid_options.add_argument("--patterns", choices=[kind.value for kind in Patterns],
                              help="for --texts: cut (pieces of the text, default) or absent "
                                   "(a cut piece changed, last byte first, until it occurs "
                                   "nowhere, so that every run scans the whole text)")
    grid_options.add_argument("--model", metavar="MODEL", type=model_name,
                              help="for --texts: the expectation of a given text, zero (its "
                                   "byte frequencies), markov:K (its order-K Markov model, "
                                   "backing off where a context never occurs) or markov "
                                   "(default: order 5 for a text of up to 8 MiB, 3 beyond)")
    grid_options.add_argument("--exact", action="store_true",
                              help="for --texts with --patterns absent: each point also gets "
                                   "the exact mean over every pattern the text can give, and "
                                   "the z-score of its runs against it")
    grid_options.add_argument("--worst-case", action="store_true",
                              help="the text a^n with the pattern a^(m-1)b")
    grid_options.add_argument("--binary", action="store_true",
                              help="seekmark's binary mode: σ=2 texts and patterns from flipbrew")
    run.add_argument("--repeat", type=bounded(int, 1, MAX_REPEAT, "a whole number of 1..%d"
                                              % MAX_REPEAT), metavar="R",
                     help="runs per point (default 3)")
    run.add_argument("--seed", metavar="SEED", help="seed of the generated texts and patterns "
                     "(default: drawn, and recorded in meta.json)")
    run.add_argument("--out", metavar="DIR", help="output folder")
    run.add_argument("--shard", metavar="K/N", type=value_list(plans.parse_shard),
                     help="run only shard K of N of the plan (needs --seed)")
    run.add_argument("--resume", metavar="DIR",
                     help="go on with the sweep in DIR from its recorded plan, keeping the "
                          "runs it recorded")
    run.add_argument("--force", action="store_true",
                     help="write into a non-empty --out, removing the files an earlier sweep "
                          "wrote there (its manifest.json lists them)")
    run.add_argument("--dry-run", action="store_true", help="print the plan and stop")
    run.add_argument("--yes", action="store_true",
                     help="run a plan over 24 hours, or one needing more disk than is free")
    run.add_argument("--timeout", metavar="SECONDS",
                     type=bounded(float, 0, 10**7, "a number of seconds from 0 (no limit) "
                                  "to 10000000"),
                     help="time limit of one run (default: ten times the longest run the "
                          "plan expects, at least 60; 0: none)")
    run.add_argument("--quiet", action="store_true", help="print only warnings and errors")
    run.add_argument("--keep-texts", action="store_true",
                     help="keep the generated texts in DIR/texts (binary-mode runs need "
                          "them to be replayed)")
    run.add_argument("--programs", metavar="DIR", help="folder of seekmark and its generators")
    run.add_argument("--dictionary", metavar="FILE",
                     help="dictionary.txt for --word-counts (`seekmark-setup DIR` copies one "
                          "into a folder)")
    output_options(run)


def handles(options):
    return options.command == NAME and options.resume is None


def prepare_run(options, script_dir):
    """Everything that can be checked before the first run, and the plan: gives
    (plan, program, free disk or None, whether --out holds this very study to go on
    with). Changes no file."""
    if options.patterns and not options.texts:
        raise UsageError("--patterns needs --texts FILE...: the texts to make patterns from")
    if options.model and not options.texts:
        raise UsageError("--model needs --texts FILE...: generated texts have an exact "
                         "expectation of their own")
    if options.exact and options.patterns != "absent":
        raise UsageError("--exact needs --texts FILE... --patterns absent: a cut pattern's "
                         "search stops at its first occurrence, and the exact mean is that "
                         "of a search over the whole text")
    options.model = options.model or DEFAULT_MODEL
    sizes = readable_texts(options.texts)
    grid = plans.groups(plans.Axes(text_lengths=options.text_lengths,
                                   pattern_lengths=options.pattern_lengths,
                                   alphabets=options.alphabets,
                                   word_counts=options.word_counts, texts=list(sizes),
                                   worst_case=options.worst_case, binary=options.binary,
                                   patterns=Patterns.named(options.patterns or "cut")),
                        sizes)
    plan = plans.Plan(grid, options.repeat, options.keep_texts, sizes)
    check_pattern_windows(plan)
    if options.exact:
        check_exact_memory(plan)
    program = seekmark.find_seekmark(options.programs, script_dir)
    seekmark.check_seekmark(program)
    options.dictionary = (find_dictionary(options.dictionary, program)
                          if options.word_counts else None)
    check_exports(options, options.out)
    free, going_on = check_out(options, lambda path: same_study(path, options, plan))
    if options.timeout is None and not going_on:
        options.timeout = round(plan.default_timeout())
    return plan, program, free, going_on


def same_study(path, options, plan):
    """Whether the sweep folder at path holds this very study (and shard), stopped or
    done: run again, the same command goes on with it."""
    if options.seed is None:
        return False
    try:
        meta = read_meta(path / META)
    except (UsageError, OSError):
        return False
    digests = engine.input_digests(plan, options.dictionary)
    shard = meta.get("shard") or {}
    return meta.get("study") == plans.study_of(plan.as_data(), options.seed,
                                               digests["text_files"],
                                               digests["dictionary_sha256"]) \
        and (shard.get("k"), shard.get("n")) == tuple(options.shard or (None, None))




def execute(options, script_dir, argv, reporter):
    if options.out is None:
        raise UsageError("run needs --out DIR (or --resume DIR)")
    if options.shard and options.seed is None:
        raise UsageError("--shard needs --seed S, the same for every shard, so that all "
                         "shards make the texts and patterns of one study")
    if options.repeat is None:
        options.repeat = 3
    full, program, free, going_on = prepare_run(options, script_dir)
    if going_on:
        return go_on(options, script_dir, argv, reporter, full)
    plan, shard = full, None
    if options.shard:
        k, n = options.shard
        plan, chosen = plans.shard_of(full, k, n)
        shard = {"k": k, "n": n, "points": chosen}
    described = plans.describe(plan, free, options.timeout)
    if shard:
        described = "shard %d of %d: " % (shard["k"], shard["n"]) + described
    if options.dry_run:
        print(described, flush=True)
        return 0
    for line in described.split("\n"):
        reporter.note(line)
    if reporter.quiet and plan.unreplayable():
        reporter.warn(plan.unreplayable())
    refused = plans.refusal(plan, free)
    if refused and not options.yes:
        raise UsageError(refused)
    seed = options.seed if options.seed is not None else \
        str(random.SystemRandom().randrange(2**32))
    lock, made = lock_out(options, seekmark.utc_now())
    with lock:
        if lock.note:
            reporter.note(lock.note)
        # What another process did before the lock was ours is seen now.
        if check_out(options, lambda path: same_study(path, options, full), locked=True)[1]:
            return go_on(options, script_dir, argv, reporter, full, lock)
        folder = make_out(options.out, lock, made)
        return engine.run(options, plan, program, folder, seed, [PROGRAM] + argv, reporter,
                          full=full, shard=shard)


def go_on(options, script_dir, argv, reporter, plan, lock=None):
    """--out holds this study, stopped or done: goes on with it as `run --resume`
    does, under its lock."""
    reporter.note("%s holds this study already: going on with it" % options.out)
    options.resume = options.out
    if options.dry_run:
        return resumption.go_on(options, script_dir, argv, reporter, described_plan=True)
    if lock is not None:
        return resumption.go_on(options, script_dir, argv, reporter, described_plan=True)
    lock, _ = lock_out(options, seekmark.utc_now())
    with lock:
        if lock.note:
            reporter.note(lock.note)
        # What another process did before the lock was ours is seen now.
        if not check_out(options, lambda path: same_study(path, options, plan),
                         locked=True)[1]:
            raise UsageError("--out %s changed while this run began: run it again"
                             % options.out)
        return resumption.go_on(options, script_dir, argv, reporter, described_plan=True)

