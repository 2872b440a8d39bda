"""`seekmark-sweep compare A B`: two sweeps side by side, read through the one
checked reader of sweep folders. Prints both medians with their min-max and
median absolute deviation, B's median over A's, and whether the counts of runs
that searched the same text for the same pattern are equal; exits 1 when some
differ. --export-markdown, --export-json and --export-latex write the same table."""

from ..export import as_latex
from ..export.as_json import json_text
from ..export.as_markdown import comparison_table, markdown_cell
from ..export.files import check_exports, write_export
from ..messages import files_written, show, visible_text
from ..model import comparison
from ..options import export_options
from ..store.reader import read_sweep
from ..store.runs import as_written

NAME = "compare"


def declare(commands):
    against = commands.add_parser(NAME, help="set two sweeps' points side by side")
    against.add_argument("folders", metavar="DIR", nargs=2, help="folders of two sweeps, A and B")
    export_options(against, {"markdown": "the table as Markdown", "json": "the table as JSON",
                             "latex": "the table as a LaTeX longtable with booktabs rules"},
                   as_latex.COMPARE_COLUMNS)


def handles(options):
    return options.command == NAME


def execute(options, _script_dir, _argv, reporter):
    check_exports(options, *options.folders)
    return compare_folders(options.folders, options, reporter)


def heading(folders, cell=str):
    return "".join("%s: %s\n" % (side, cell(str(folder)))
                   for side, folder in zip("AB", folders))


def compare_folders(folders, options, reporter):
    """Prints the comparison of two sweep folders and writes the exports asked for
    in options; 1 when counts that should be equal differ."""
    sides = [[as_written(row) for row in read_sweep(folder, need_meta=False)[1]]
             for folder in folders]
    result = comparison.compare(*sides)
    show(heading(folders, visible_text) + comparison.plain_table(result))
    written = []
    markdown, json_path, latex = options.export_markdown, options.export_json, options.export_latex
    if markdown:
        table = heading(folders, markdown_cell).replace("\n", "  \n")
        write_export(markdown, table + "\n" + comparison_table(result))
        written.append(markdown)
    if json_path:
        data = dict(result, sweep_a=str(folders[0]), sweep_b=str(folders[1]))
        write_export(json_path, json_text(data))
        written.append(json_path)
    if latex:
        write_export(latex, as_latex.comparison_table(result, options.latex_columns,
                                                      [str(folder) for folder in folders]))
        written.append(latex)
    if written:
        show(files_written(written))
    if not result["points"]:
        reporter.warn("the two sweeps have no point in common")
    if result["counts_differ"]:
        reporter.warn(comparison.verdict(result))
        return 1
    return 0
