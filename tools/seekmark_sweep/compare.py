"""`seekmark-sweep compare A B`: two sweeps side by side, read through the one
checked reader of sweep folders. Prints both medians with their min-max and
median absolute deviation, B's median over A's, and whether the counts of runs
that searched the same text for the same pattern are equal; exits 1 when some
differ. --export-markdown and --export-json write the same table."""

from . import comparison, records
from .folder import as_written, read_sweep
from .messages import files_written, show, visible_text


def heading(folders, cell=str):
    return "".join("%s: %s\n" % (side, cell(str(folder)))
                   for side, folder in zip("AB", folders))


def compare_folders(folders, markdown, json_path, reporter):
    sides = [[as_written(row) for row in read_sweep(folder, need_meta=False)[1]]
             for folder in folders]
    result = comparison.compare(*sides)
    show(heading(folders, visible_text) + comparison.plain_table(result))
    written = []
    if markdown:
        table = heading(folders, records.markdown_cell).replace("\n", "  \n")
        records.write_export(markdown, table + "\n" + comparison.markdown_table(result))
        written.append(markdown)
    if json_path:
        data = dict(result, sweep_a=str(folders[0]), sweep_b=str(folders[1]))
        records.write_export(json_path, records.json_text(data))
        written.append(json_path)
    if written:
        show(files_written(written))
    if not result["points"]:
        reporter.warn("the two sweeps have no point in common")
    if result["counts_differ"]:
        reporter.warn(comparison.verdict(result))
        return 1
    return 0
