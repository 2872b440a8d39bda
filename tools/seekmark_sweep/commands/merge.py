"""`seekmark-sweep merge DIR... --out DIR`: the shards of one study, each the folder
of a `run --shard K/N`, put back into one sweep: the runs of every shard in the
order a whole sweep runs them, then the summary, charts and exports rebuilt.

Shards are read with the one folder reader, and checked against each other before
anything is written: the same plan (by its recorded hash, which the plan must
match), tool version, seekmark version and seed, every shard 1..N given once, and
every run of each shard recorded. Times are comparable only within one CPU model,
so each point is marked with the host that ran it, and the tables and charts say
so when the hosts' CPU models differ; counts are comparable everywhere."""

import datetime
import shlex
import shutil
from pathlib import Path

from ..errors import SweepError, UsageError
from ..export.files import check_exports, export, exports_of
from ..export.outputs import rebuild
from ..export.table import model_note, plain_table
from ..messages import PROGRAM, files_written, show
from ..model import plan as plans, stats
from ..model.modes import Mode
from ..model.points import mode_of
from ..options import output_options
from ..process import seekmark, signals
from ..store import host
from ..store.csv_rows import csv_bytes
from ..store.layout import META, RUNS, TEXTS
from ..store.meta import meta_bytes
from ..store.outfolder import check_out, lock_out, make_out
from ..store.lock import holder_of
from ..store.manifest import member
from ..store.reader import read_sweep
from ..store.text_files import file_sha256
from ..store.runs import RUN_COLUMNS, as_written

NAME = "merge"

NOT_COMPARABLE = "times across hosts of different CPU models are not comparable; counts are"


class Shard:
    """One shard folder, read and checked against its own plan."""

    def __init__(self, folder, note=None):
        self.folder = Path(folder)
        holder = holder_of(self.folder) if self.folder.is_dir() else None
        if holder:
            raise UsageError("%s is still running: it is being written by %s; merge when "
                             "it has ended" % (self.folder, holder))
        self.meta, rows = read_sweep(self.folder, need_meta=True, note=note,
                                     runs_optional=True)
        where = self.folder / META
        shard, recorded = self.meta.get("shard"), self.meta.get("plan_sha256")
        if not shard or not recorded or "plan" not in self.meta:
            raise UsageError("%s is not a shard: its meta.json records no shard and plan "
                             "(merge takes the folders of `run --shard K/N`)" % self.folder)
        self.k, self.n, self.plan_sha256 = shard["k"], shard["n"], recorded
        if self.plan_sha256 != plans.plan_hash(self.meta["plan"]):
            raise UsageError("%s: the plan does not match its recorded plan_sha256; the file "
                             "was edited" % where)
        if self.k > self.n:
            raise UsageError("%s: key 'shard' says shard %d of %d" % (where, self.k, self.n))
        self.plan = plans.from_data(self.meta["plan"], where)
        _, indices = plans.shard_of(self.plan, self.k, self.n)
        if "points" in shard and shard["points"] != indices:
            raise UsageError("%s: shard %d of %d records other points than the plan deals "
                             "it" % (where, self.k, self.n))
        self.done, self.failed = plans.recorded_runs(self.plan, rows, self.folder / RUNS,
                                                     set(indices))
        owed = len(indices) * self.plan.repeat
        if len(self.done) + len(self.failed) < owed:
            raise UsageError("%s holds %d of the %d runs of shard %d of %d (it was stopped): "
                             "go on with `seekmark-sweep run --resume %s`, then merge"
                             % (self.folder, len(self.done) + len(self.failed), owed, self.k,
                                self.n, self.folder))
        hosts = [self.meta.get("host", "unknown host")] + [
            entry["host"] for entry in self.meta.get("resumed") or []]
        self.host = "+".join(dict.fromkeys(hosts))
        self.cpu_model = self.meta.get("cpu_model", "")

    def facts(self):
        """What merged meta.json records of the shard."""
        meta = self.meta
        return {"k": self.k, "folder": str(self.folder.resolve()), "host": self.host,
                "cpu_model": self.cpu_model, "cores": meta.get("cores"),
                "os": meta.get("os"), "seekmark_sha256": meta.get("seekmark_sha256"),
                "started_utc": meta.get("started_utc"), "finished_utc": meta.get("finished_utc"),
                "runs": len(self.done) + len(self.failed), "failed_runs": len(self.failed)}


def different(first, other, what, value):
    if value(first) != value(other):
        raise UsageError("%s and %s are shards of different %s (%s and %s): merge takes the "
                         "shards of one study" % (first.folder, other.folder, what,
                                                  value(first), value(other)))


def read_shards(folders, out, note=None):
    """The shards of one study, checked against each other, by K. Refuses a study
    with a shard missing or given twice, and an --out that is one of the shards or
    lies inside one, where the shard's own next run would meet it."""
    target = Path(out).resolve()
    shards = []
    for folder in folders:
        if Path(folder).resolve() == target:
            raise UsageError("--out %s is one of the shards to merge: choose another folder"
                             % out)
        shards.append(Shard(folder, note))
        if Path(folder).resolve() in target.parents:
            raise UsageError("--out %s lies inside the shard %s: choose a folder outside the "
                             "shards" % (out, folder))
    first = shards[0]
    for shard in shards[1:]:
        different(first, shard, "plans", lambda s: s.plan_sha256[:12])
        different(first, shard, "numbers of shards", lambda s: "N = %d" % s.n)
        different(first, shard, "seeds", lambda s: s.meta["seeds"]["sweep"])
        different(first, shard, "versions of seekmark-sweep",
                  lambda s: s.meta.get("version") or "unknown")
        different(first, shard, "versions of seekmark",
                  lambda s: s.meta.get("seekmark_version") or "unknown")
        # Counts are compared across shards only when one program made them all.
        different(first, shard, "builds of seekmark (SHA-256)",
                  lambda s: s.meta.get("seekmark_sha256") or "unknown")
        # The same plan and seed, but other contents of the texts or the dictionary.
        different(first, shard, "studies (texts or dictionary of other contents)",
                  lambda s: (s.meta.get("study") or "unknown")[:16])
    by_k = {}
    for shard in shards:
        if shard.k in by_k:
            raise UsageError("shard %d of %d is given twice: %s and %s"
                             % (shard.k, shard.n, by_k[shard.k].folder, shard.folder))
        by_k[shard.k] = shard
    missing = [k for k in range(1, first.n + 1) if k not in by_k]
    if missing:
        raise UsageError("shard%s %s of %d %s missing" % (
            "s" if len(missing) > 1 else "", ", ".join(str(k) for k in missing), first.n,
            "are" if len(missing) > 1 else "is"))
    return [by_k[k] for k in sorted(by_k)]


def point_of(fields):
    """A point's summary fields, or one of its rows, as the key of its host: a given
    text by its path, for two texts may share a file name."""
    words = fields["word_count"]
    return (getattr(fields["mode"], "value", fields["mode"]), fields["series"],
            fields.get("text", "") if mode_of(fields).own_text else "", fields["n"],
            fields["m"] if words == "" else "", words)


def length(row):
    return "m=%s" % row["m"] if row["word_count"] == "" else "%s words" % row["word_count"]


def merge(shards, folder, options, argv, reporter):
    """Writes the merged sweep into folder (made fresh); gives the exit status."""
    plan = shards[0].plan
    order = plans.run_order(plan)
    runs, host_of_run = {}, {}
    for shard in shards:
        for run, row in list(shard.done.items()) + list(shard.failed.items()):
            runs[run] = as_written(row)
            host_of_run[run] = shard.host
    keys = sorted(runs, key=order)
    rows = [runs[run] for run in keys]
    hosts = {point_of(row): host_of_run[run] for run, row in zip(keys, rows)}
    files_kept = carry_texts(shards, rows, keys, folder)
    models = {}
    for shard in shards:
        models.setdefault(shard.cpu_model, []).append(shard.host)
    comparable = len(models) == 1
    said = model_note(rows)
    note = "; ".join(filter(None, [None if comparable else NOT_COMPARABLE, said])) or None
    options.repeat = plan.repeat
    for text, digests in texts_of(rows).items():
        if len(digests) > 1:
            reporter.warn("the shards searched different texts as %s n=%s (SHA-256 %s): "
                          "their counts are not those of one study"
                          % (text[0], text[1], ", ".join(sorted(digests))))
    folder.replace(RUNS, csv_bytes(RUN_COLUMNS, rows))
    summary, files, spread = rebuild(folder, rows, options, reporter,
                                     lambda fields: hosts.get(point_of(fields), ""), note)
    said = stats.outlier_warning(spread)
    if said:
        reporter.warn(said)
    meta = merged_meta(shards, argv, rows, comparable, exports_of(options))
    folder.replace(META, meta_bytes(meta))
    files.append(folder.path / META)
    files += files_kept
    files += export(folder, options, summary, "; ".join(filter(None, [
        None if comparable else "Note: " + describe_models(models), said])) or None)
    failed = [(run, row) for run, row in zip(keys, rows) if row["count"] == ""]
    for run, row in failed:
        reporter.warn("failed run on %s: %s n=%s %s repeat %s: %s" % (
            host_of_run[run], row["series"], row["n"], length(row), row["repeat"],
            row["message"] or "exit status %s" % row["exit_status"]))
    report = plain_table(summary)
    if not comparable:
        report += "note: " + describe_models(models) + "\n"
    if said:
        report += said + "\n"
    report += "merged %d shards, %d runs (%d failed)\n" % (len(shards), len(rows), len(failed))
    report += files_written(files)
    try:
        show(report)
    except OSError as error:
        reporter.error("cannot write to standard output: %s" % (error.strerror or error))
        return 1
    return 1 if failed else 0


def texts_of(rows):
    """{(series, text, n): the SHA-256 of the texts its runs searched}; a given text is
    told apart by its path, for two may share a file name; binary-mode runs search a
    text of their own each."""
    found = {}
    for row in rows:
        if mode_of(row) is not Mode.BINARY and row["text_sha256"]:
            path = row["text"] if mode_of(row).own_text else ""
            found.setdefault((row["series"], path, row["n"]), set()).add(row["text_sha256"])
    return found


def carry_texts(shards, rows, keys, folder):
    """Copies the texts the shards kept (--keep-texts) into the merged folder's
    texts/, so that it replays as its shards do; a name that two shards kept with
    different contents is given the shard's number first, and the rows are changed
    to match. Gives the files written."""
    shard_of_run = {run: shard for shard in shards
                    for run in list(shard.done) + list(shard.failed)}
    copied, by_content, taken, files = {}, {}, set(), []
    for run, row in zip(keys, rows):
        name = row["text"]
        if mode_of(row).own_text or not name.startswith(TEXTS + "/"):
            continue
        shard = shard_of_run[run]
        key = (shard.k, name)
        if key not in copied:
            source = member(shard.folder, name)
            if source is None or source.is_symlink() or not source.is_file():
                continue        # not kept: replay says so
            digest = file_sha256(source)
            if digest != row["text_sha256"]:
                continue        # not the text the run searched: replay says so
            if (name, digest) not in by_content:
                target = name if name not in taken else \
                    "%s/k%d-%s" % (TEXTS, shard.k, name.split("/", 1)[1])
                if not taken:
                    folder.make_folder(TEXTS)
                with open(source, "rb") as original, folder.create(target, "wb") as copy:
                    shutil.copyfileobj(original, copy)
                taken.add(target)
                files.append(folder.path / target)
                by_content[(name, digest)] = target
            copied[key] = by_content[(name, digest)]
        row["text"] = copied[key]
    return files


def describe_models(models):
    return "%s: %s" % (NOT_COMPARABLE, "; ".join(
        "%s on %s" % (model or "unknown CPU", ", ".join(hosts))
        for model, hosts in models.items()))


def merged_meta(shards, argv, rows, comparable, exports):
    first = shards[0].meta
    meta = dict(first)
    meta.pop("resumed", None)
    texts = {}
    for shard in shards:
        for entry in shard.meta.get("texts") or []:
            texts.setdefault((entry["mode"], entry["n"], entry["sigma"]), entry)
    hosts = list(dict.fromkeys(shard.host for shard in shards))
    models = list(dict.fromkeys(shard.cpu_model for shard in shards))
    cores = {shard.meta.get("cores") for shard in shards}
    meta.update(
        command_line=argv, command=shlex.join(argv),
        host=", ".join(hosts), cpu_model="; ".join(models),
        cores=cores.pop() if len(cores) == 1 else None,
        load_average_start=None, load_average_end=None,
        started_utc=min(shard.meta.get("started_utc", "") for shard in shards),
        finished_utc=seekmark.utc_now(), merged_on=host.host_facts()["host"],
        interrupted=False, stopped_by=None, runs=len(rows),
        failed_runs=sum(1 for row in rows if row["count"] == ""),
        texts=list(texts.values()), shard=None, shards=[shard.facts() for shard in shards],
        times_comparable=comparable, exports=exports,
        merged_date=datetime.date.today().isoformat())
    return meta


def declare(commands):
    joined = commands.add_parser(NAME, help="put the shards of a study back into one sweep")
    joined.add_argument("folders", metavar="DIR", nargs="+",
                        help="the folders of run --shard K/N, one per shard")
    joined.add_argument("--out", required=True, metavar="DIR", help="output folder")
    joined.add_argument("--force", action="store_true",
                        help="write into a non-empty --out, removing the files an earlier "
                             "sweep wrote there")
    joined.add_argument("--quiet", action="store_true", help="print only warnings and errors")
    output_options(joined)
    joined.set_defaults(keep_texts=False)


def handles(options):
    return options.command == NAME


def execute(options, _script_dir, argv, reporter):
    """Checks every shard and the outputs before the merged folder is made, then
    merges under the lock of --out."""
    shards = read_shards(options.folders, options.out, reporter.note)
    check_exports(options, options.out, *[shard.folder for shard in shards])
    check_out(options)
    lock, made = lock_out(options, seekmark.utc_now())
    with lock:
        if lock.note:
            reporter.note(lock.note)
        check_out(options, locked=True)     # as it is now that no other process can change it
        folder = make_out(options.out, lock, made)
        # A stop waits until the merged records are whole.
        with signals.held() as received:
            try:
                status = merge(shards, folder, options, [PROGRAM] + argv, reporter)
            except OSError as error:
                # Half a merged sweep is no sweep: what it wrote goes.
                folder.discard()
                raise SweepError("cannot write in %s: %s" % (options.out,
                                                            error.strerror or error)) from None
    return 128 + received[0] if received else status
