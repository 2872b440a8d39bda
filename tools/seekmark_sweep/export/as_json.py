"""JSON: the end table, and any data written as JSON text."""

import json


def end_table(rows):
    return json_text([{key: (None if value == "" else value) for key, value in row.items()}
                      for row in rows])


def json_text(data):
    """JSON, in UTF-8 text; a name's bytes that were not UTF-8 (lone surrogates)
    are written as \\u escapes, which JSON readers take back as they were."""
    text = json.dumps(data, indent=2, ensure_ascii=False)
    return "".join("\\u%04x" % ord(character) if 0xD800 <= ord(character) <= 0xDFFF
                   else character for character in text) + "\n"

