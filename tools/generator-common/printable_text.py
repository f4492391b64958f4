"""The printable-text filter of the program's tools (platform/core/PrintableText.h), for the tools
written in Python: a value from outside (a file name, an error text quoting one) is shown, never
obeyed. ESC and the other C0 controls, DEL, the C1 controls and the controls of the writing
direction are escaped as the program escapes them ("\\x1b", "\\x9b", "\\u202e"); in a value a line
feed and a tab too, so that no value starts a line of its own. A byte that is no UTF-8 in a file
name (Python keeps it as a lone surrogate) is shown as "\\xNN". A change of the rules is made in
PrintableText.cpp too. Python standard library only.
"""

import sys

_BIDI = {0x061C, 0x200E, 0x200F} | set(range(0x202A, 0x202F)) | set(range(0x2066, 0x206A))


def _escaped(character):
    code = ord(character)
    if 0xDC80 <= code <= 0xDCFF:  # an undecodable byte of a file name
        return "\\x%02x" % (code - 0xDC00)
    if code < 0x20 or 0x7F <= code <= 0x9F or 0xD800 <= code <= 0xDFFF:
        return "\\x%02x" % code if code <= 0xFF else "\\u%04x" % code
    if code in _BIDI:
        return "\\u%04x" % code
    return character


def printable_value(value):
    """The value with every control escaped, line feeds and tabs included."""
    return "".join(_escaped(c) for c in str(value))


def print_line(line, stream=None):
    """Writes one line of the tool's own making, its values passed through printable_value()."""
    stream = stream if stream is not None else sys.stdout
    stream.write(printable_value(line) + "\n")
    stream.flush()
