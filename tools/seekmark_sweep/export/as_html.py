"""The report as one self-contained HTML page: its markup, its style, its
Content-Security-Policy, and the charts' SVG made safe to inline. Pure: takes
the sections' text and tables, gives the page.

Every field read from a folder (a name, a pattern, a host, a message) is text:
html.escape'd, with its control and invisible format characters shown as the
terminal shows them, and never put into a script, a URL or an unquoted
attribute. The page holds no script at all, and its policy forbids every script,
every fetch and every external file: it reads the same offline as online."""

import html
import xml.etree.ElementTree as ElementTree

from ..messages import visible_text

# Nothing but the page's own style sheet and the charts' inline styles.
POLICY = ("default-src 'none'; style-src 'unsafe-inline'; img-src 'none'; "
          "script-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'")

STYLE = """
body { font-family: sans-serif; margin: 1.5em auto; max-width: 72em; padding: 0 1em;
       color: #1a1a1a; line-height: 1.4; }
h1 { font-size: 1.5em; } h2 { font-size: 1.25em; margin-top: 2em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1.05em; }
table { border-collapse: collapse; margin: 0.5em 0 1em; font-size: 0.9em; }
th, td { padding: 0.15em 0.6em; border-bottom: 1px solid #e2e2e2; vertical-align: top; }
th { text-align: left; background: #f3f3f3; }
td.number { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td, th { overflow-wrap: anywhere; }
table.facts th { width: 14em; }
.warning { background: #fff4e0; border-left: 4px solid #d35400; padding: 0.3em 0.6em;
           margin: 0.3em 0; }
.note { color: #555; }
figure { margin: 1em 0 2em; }
figure svg { width: 100%; height: auto; max-width: 1100px; display: block; }
figcaption { color: #555; font-size: 0.9em; }
code { overflow-wrap: anywhere; }
"""

SVG = "http://www.w3.org/2000/svg"
XLINK = "http://www.w3.org/1999/xlink"
# Elements that could run, embed or restyle anything beyond the chart itself.
UNSAFE = {"script", "foreignObject", "style", "iframe", "object", "embed", "image", "a",
          "animate", "set", "animateTransform", "animateMotion", "handler", "listener"}


def text(value):
    """A field as HTML text: escaped, quotes too, with the characters a terminal
    would show as escapes shown so."""
    return html.escape(visible_text("" if value is None else value), quote=True)


def local(name):
    return name.rsplit("}", 1)[-1]


def safe_svg(data, prefix, label):
    """gnuplot's SVG (bytes) as markup to inline in the page, or None when it is
    not readable XML. Re-serialised, so that every text is escaped; without any
    script, foreign object, style sheet, link or event handler; its ids prefixed,
    so that the charts of one page keep their own."""
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError:
        return None
    if local(root.tag) != "svg":
        return None
    for parent in list(root.iter()):
        for child in list(parent):
            if not isinstance(child.tag, str) or local(child.tag) in UNSAFE:
                parent.remove(child)
    for element in root.iter():
        for name in list(element.attrib):
            value = element.attrib[name]
            bare = local(name).lower()
            if bare.startswith("on"):
                del element.attrib[name]
            elif bare == "href":
                if value.startswith("#"):
                    element.attrib[name] = "#" + prefix + value[1:]
                else:
                    del element.attrib[name]
            elif bare == "id":
                element.attrib[name] = prefix + value
        if local(element.tag) == "title":
            element.text = visible_text(label)
            for child in list(element):
                element.remove(child)
    for attribute in ("width", "height"):
        root.attrib.pop(attribute, None)
    root.set("role", "img")
    root.set("aria-label", visible_text(label))
    ElementTree.register_namespace("", SVG)
    ElementTree.register_namespace("xlink", XLINK)
    return ElementTree.tostring(root, encoding="unicode")


def facts(pairs):
    """A table of (name, value) pairs; a value may be a list, one line each."""
    lines = ['<table class="facts">']
    for name, value in pairs:
        if isinstance(value, (list, tuple)):
            shown = "<br>".join(text(item) for item in value) or "-"
        else:
            shown = text(value)
        lines.append("<tr><th>%s</th><td>%s</td></tr>" % (text(name), shown))
    lines.append("</table>")
    return "\n".join(lines)


def table(headings, rows, kind, numeric=()):
    """A table of rows of strings; columns whose index is in numeric align right.
    kind is its class ("points" for one row per point)."""
    lines = ['<table class="%s">' % text(kind),
             "<thead><tr>%s</tr></thead>" % "".join("<th>%s</th>" % text(heading)
                                                    for heading in headings),
             "<tbody>"]
    for row in rows:
        lines.append("<tr>%s</tr>" % "".join(
            '<td class="number">%s</td>' % text(cell) if index in numeric else
            "<td>%s</td>" % text(cell) for index, cell in enumerate(row)))
    lines += ["</tbody>", "</table>"]
    return "\n".join(lines)


def warnings(said):
    """Each warning in a box of its own; a note when there is none."""
    if not said:
        return '<p class="note">No warnings.</p>'
    return "\n".join('<p class="warning">%s</p>' % text(warning) for warning in said)


def figure(svg, caption):
    return "<figure>\n%s\n<figcaption>%s</figcaption>\n</figure>" % (svg, text(caption))


def paragraph(words, kind=None):
    return "<p%s>%s</p>" % (' class="%s"' % text(kind) if kind else "", text(words))


def heading(level, words, anchor=None):
    return "<h%d%s>%s</h%d>" % (level, ' id="%s"' % text(anchor) if anchor else "",
                                text(words), level)


def page(title, parts):
    """The whole page: its title (text) and its body (markup made by the functions
    above, in order)."""
    return "\n".join([
        "<!DOCTYPE html>",
        '<html lang="en">',
        "<head>",
        '<meta charset="utf-8">',
        '<meta http-equiv="Content-Security-Policy" content="%s">' % html.escape(POLICY),
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        '<meta name="generator" content="seekmark-sweep report">',
        "<title>%s</title>" % text(title),
        "<style>%s</style>" % STYLE,
        "</head>",
        "<body>",
        heading(1, title),
        *parts,
        "</body>",
        "</html>"]) + "\n"
