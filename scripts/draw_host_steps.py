#!/usr/bin/env python3
"""Draws the guide's pictures of the command's steps in Modeler from what the
command really asks of a host: the log of the substitute host (skeilo-host
--log) running the command on the bundled example.

    draw_host_steps.py [--check] SKEILO_HOST EXAMPLE OUT_FOLDER

writes OUT_FOLDER/modeler_form.svg (the form: its title, its one field with
the label, kind and first value the command gives it, OK and Cancel) and
OUT_FOLDER/modeler_curve.svg (the layer afterwards: the points in the order
the command adds them and the curve through the points it names, seen from
the front). They are drawings, labelled as such, not pictures of Modeler's
screen: Modeler draws its form and viewports in its own style. With --check,
nothing is written and the status is 1 when the drawings in OUT_FOLDER
differ from what the log gives now.
"""
import html
import re
import subprocess
import sys

FONT = 'font-family="DejaVu Sans, Liberation Sans, Arial, sans-serif"'


def host_log(host, example):
    run = subprocess.run([host, "--log", example], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=True)
    return run.stdout.decode(), run.stderr.decode()


def quoted(text):
    return [t.replace('\\"', '"') for t in re.findall(r'"((?:[^"\\]|\\.)*)"', text)]


def form_of(log):
    """The form's title, field label, field kind and first value."""
    title = label = kind = value = None
    for line in log.splitlines():
        if line.startswith("create "):
            label, kind = quoted(line)[:2]
        elif line.startswith("hint panel "):
            title = quoted(line)[0]
        elif line.startswith("formSet panel "):
            value = quoted(line)[0]
    if None in (title, label, kind, value) or kind != "sFileName":
        sys.exit("draw_host_steps: the log holds no form with one file name field:\n" + log)
    return title, label, kind, value


def curve_of(log):
    """The points added, in order, and the curve's points by their numbers."""
    points, curve = [], []
    for line in log.splitlines():
        if line.startswith("addPoint "):
            points.append([float(v) for v in line.split()[2:5]])
        elif line.startswith("addCurve "):
            inside = line[line.index("[") + 1:line.index("]")]
            curve = [int(p[1:]) for p in inside.split()]
    if not points or not curve:
        sys.exit("draw_host_steps: the log holds no points or curve:\n" + log)
    return points, curve


def text(x, y, words, size=13, weight="normal", anchor="start", fill="#222222"):
    return ('<text x="%g" y="%g" font-size="%d" font-weight="%s" text-anchor="%s" '
            'fill="%s">%s</text>' % (x, y, size, weight, anchor, fill, html.escape(words)))


def button(x, y, words):
    return ('<rect x="%g" y="%g" width="84" height="26" rx="3" fill="#e4e4e4" '
            'stroke="#8a8a8a"/>' % (x, y) + text(x + 42, y + 18, words, anchor="middle"))


def form_svg(title, label, kind, value):
    width, height = 520, 236
    parts = [
        '<rect width="%d" height="%d" fill="#ffffff"/>' % (width, height),
        text(20, 26, "Drawing: the form the command asks Modeler for", 14, "bold"),
        '<rect x="20" y="40" width="480" height="150" fill="#f1f1f1" stroke="#6d6d6d"/>',
        '<rect x="20" y="40" width="480" height="28" fill="#5a6b82"/>',
        text(32, 59, title, 14, "bold", fill="#ffffff"),
        text(120, 107, label, anchor="end"),
        '<rect x="130" y="91" width="270" height="24" fill="#ffffff" stroke="#8a8a8a"/>',
        text(138, 108, value),
        '<rect x="406" y="91" width="28" height="24" fill="#e4e4e4" stroke="#8a8a8a"/>',
        text(420, 108, "...", anchor="middle"),
        button(306, 150, "OK"),
        button(400, 150, "Cancel"),
        text(20, 214, 'A file name field: type the name, or press "..." to pick the file.',
             12, fill="#555555"),
    ]
    return svg(width, height, parts, "The form the command asks Modeler for")


def curve_svg(points, curve):
    width, height, margin = 620, 300, 50
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    span = max(max(xs) - min(xs), max(ys) - min(ys), 1e-9)
    scale = min((width - 2 * margin) / span, (height - 110) / max(max(ys) - min(ys), 1e-9))
    def at(p):
        return (margin + (p[0] - min(xs)) * scale, height - 50 - (p[1] - min(ys)) * scale)
    line = " ".join("%.2f,%.2f" % at(points[n - 1]) for n in curve)
    parts = [
        '<rect width="%d" height="%d" fill="#ffffff"/>' % (width, height),
        text(20, 26, "Drawing: the layer after the command, seen from the front", 14, "bold"),
        text(20, 46, "%d points and one curve through them in the order they were added "
             "(X right, Y up)" % len(points), 12, fill="#555555"),
        '<rect x="20" y="58" width="%d" height="%d" fill="#3f4650"/>' % (width - 40, height - 78),
        '<polyline points="%s" fill="none" stroke="#f2d16b" stroke-width="2"/>' % line,
    ]
    for number, p in enumerate(points, 1):
        x, y = at(p)
        parts.append('<rect x="%.2f" y="%.2f" width="5" height="5" fill="#ffffff"/>'
                     % (x - 2.5, y - 2.5))
        parts.append(text(x + 4, y - 6, str(number), 11, fill="#d8dde5"))
    return svg(width, height, parts, "The layer after the command")


def svg(width, height, parts, title):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d" %s>\n<title>%s</title>\n%s\n</svg>\n'
            % (width, height, width, height, FONT, html.escape(title), "\n".join(parts)))


def main():
    arguments = sys.argv[1:]
    check = arguments[:1] == ["--check"]
    if check:
        arguments = arguments[1:]
    if len(arguments) != 3:
        sys.exit("usage: draw_host_steps.py [--check] SKEILO_HOST EXAMPLE OUT_FOLDER")
    host, example, folder = arguments
    out, log = host_log(host, example)
    if not out.rstrip().endswith("result 0"):
        sys.exit("draw_host_steps: the command did not end with result 0:\n" + out)
    drawings = {"modeler_form.svg": form_svg(*form_of(log)),
                "modeler_curve.svg": curve_svg(*curve_of(log))}
    for name, drawing in drawings.items():
        path = folder + "/" + name
        if check:  # the drawings in FOLDER must be what the command does now
            with open(path) as f:
                if f.read() != drawing:
                    sys.exit("%s is out of date: run bash scripts/render-docs.sh" % path)
        else:
            with open(path, "w") as f:
                f.write(drawing)


if __name__ == "__main__":
    main()
