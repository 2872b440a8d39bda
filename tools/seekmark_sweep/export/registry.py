"""Each --export-KIND and the function that renders the end table in it. A new
format is one module and one line here: the option parser, the meta.json schema,
`run`, `merge` and `compare` all read this registry."""

from . import as_json, as_latex, as_markdown

EXPORTS = {"markdown": as_markdown.end_table, "json": as_json.end_table,
           "latex": as_latex.end_table}


def option(kind):
    """The command-line option of an export."""
    return "--export-" + kind


def attribute(kind):
    """Where argparse keeps an export's file name in the options."""
    return "export_" + kind
