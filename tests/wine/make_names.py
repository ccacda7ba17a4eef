#!/usr/bin/env python3
"""Writes the motion files of the Wine comparison's name rows and prints the
rows: one line per row, tab-separated,

    WANT  NATIVE-NAME  WINDOWS-NAME

WANT is the output the run must give on every build, its lines joined by
a literal backslash-n; NATIVE-NAME is what the native run is handed and
WINDOWS-NAME what the two Wine runs are handed, both naming the same file
(Wine's drive Z: is the root of the file system, and the launches run in
ROOT, the project's root). Names are bytes: UTF-8, or the code page's.

    make_names.py DIR ROOT CODE_PAGE

Every file holds one key of its own value, so that a row that opened
another row's file would show it.
"""

import os
import shutil
import sys

# Linux allows 255 bytes per component, Windows 255 units: 200 keeps clear.
COMPONENT = 200


def motion(value):
    return "Channel 0\n{ Envelope\n  1\n  Key %s 0 0 0 0 0 0 0\n}\n" % value


def want(value):
    return "%s 0 0\\ncurve 1\\nresult 0" % value


def windows(path):
    """The Windows name of an absolute Linux path: on drive Z:."""
    return b"Z:" + path.replace(b"/", b"\\")


def padded(prefix, total, leaf):
    """prefix + folders + b"/" + leaf, exactly `total` bytes long."""
    middle = total - len(prefix) - 1 - len(leaf)
    if middle < 0 or middle == 1:
        raise ValueError("no path of %d bytes under %s" % (total, prefix))
    path = prefix
    while middle > 0:
        size = min(COMPONENT, middle - 1)
        if middle - (size + 1) == 1:
            size -= 1
        path += b"/" + b"d" * size
        middle -= size + 1
    return path + b"/" + leaf


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_names.py DIR ROOT CODE_PAGE")
    top = os.fsencode(os.path.abspath(sys.argv[1]))
    root = os.fsencode(os.path.abspath(sys.argv[2]))
    code_page = "cp" + sys.argv[3]
    if os.path.isdir(top):
        shutil.rmtree(top)
    os.makedirs(top)
    rows = []
    values = iter(range(1, 1000))

    def add(path, native, windows_name):
        """A file at the Linux path `path`, and its row."""
        value = "%d.25" % next(values)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(motion(value).encode())
        rows.append((want(value).encode(), native, windows_name))

    # Around the classic limit and up to the longest name, in the Windows
    # form with backslashes; natively "/." stands for "Z:", so both names
    # have the same length. 1024 bytes are refused like a cancel.
    for total in (259, 260, 261, 300, 1023):
        path = padded(top + b"/long%d" % total, total - 2, b"f.mot")
        add(path, b"/." + path, windows(path))
    path = padded(top + b"/long1024", 1022, b"f.mot")
    add(path, b"/." + path, windows(path))
    rows[-1] = (b"result 0", rows[-1][1], rows[-1][2])

    # Forward slashes: a drive path written with them, short and long, and a
    # rooted Linux path (drive Z:'s root under Wine) of 1023 bytes.
    path = top + b"/slash/f.mot"
    add(path, b"/." + path, b"Z:" + path)
    path = padded(top + b"/slash300", 298, b"f.mot")
    add(path, b"/." + path, b"Z:" + path)
    path = padded(top + b"/rooted", 1023, b"f.mot")
    add(path, path, path)

    # Relative to the current folder: with slashes, with backslashes, and
    # a relative name past the limit.
    path = top + b"/relative/f.mot"
    relative = os.path.relpath(path, root)
    add(path, relative, relative)
    path = top + b"/relative/back.mot"
    relative = os.path.relpath(path, root)
    add(path, relative, relative.replace(b"/", b"\\"))
    path = padded(top + b"/relative300", len(root) + 1 + 300, b"f.mot")
    relative = os.path.relpath(path, root)
    assert len(relative) == 300
    add(path, relative, relative)

    # Names outside ASCII: "café" in UTF-8 and in the code page (the same
    # file), a Cyrillic and a CJK name in UTF-8, and a UTF-8 name past the
    # limit.
    path = top + "/café.mot".encode()
    add(path, path, path)
    try:
        in_code_page = top + "/café.mot".encode(code_page)
    except (LookupError, UnicodeEncodeError):
        sys.exit("make_names.py: code page %s cannot spell 'café'" % code_page)
    rows.append((rows[-1][0], path, in_code_page))
    for name in ("Траектория.mot", "軌跡.mot"):
        path = top + ("/" + name).encode()
        add(path, path, path)
    path = padded(top + "/длинный".encode(), 300, "путь.mot".encode())
    add(path, path, windows(path))

    # One name's bytes, two files: "café" in UTF-8 read in the code page is
    # another name ("cafÃ©" in code page 1252), and both files exist. The
    # code-page reading comes first, as for every name a Windows program
    # opens, so the code-page file opens.
    utf8_path = top + "/both/café.mot".encode()
    try:
        code_page_name = utf8_path.decode(code_page)
    except UnicodeDecodeError:
        sys.exit("make_names.py: code page %s cannot read UTF-8 'café'" % code_page)
    add(utf8_path, utf8_path, utf8_path)
    rows.pop()  # only the file: the module does not open it by these bytes
    code_page_path = code_page_name.encode()
    add(code_page_path, code_page_path, utf8_path)

    for row in rows:
        sys.stdout.buffer.write(b"\t".join(row) + b"\n")


if __name__ == "__main__":
    main()
