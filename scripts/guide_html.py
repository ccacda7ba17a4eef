#!/usr/bin/env python3
"""Makes GUIDE.html, the guide as one web page that holds its pictures.

    guide_html.py GUIDE.md OUT.html

The Markdown is turned into HTML by cmark-gfm (Debian's package, with its
table extension); this script gives each heading the id that GitHub gives
it, so that the guide's links to its sections work in both, puts every
picture into the page as a data: URI, sets the typed part of each session's
prompt lines in bold, and wraps it all in a page with its own style. It
fails when a picture is not a file beside the guide or a link names a
section that is not there, so the page never points outside itself.
"""
import base64
import html
import os
import re
import subprocess
import sys

STYLE = """
body { font-family: "Segoe UI", "DejaVu Sans", Arial, sans-serif; line-height: 1.5;
       color: #1f1f1f; background: #ffffff; margin: 0 auto; padding: 1em 1.2em 3em;
       max-width: 52em; }
h1 { font-size: 1.8em; } h2 { margin-top: 2em; border-bottom: 1px solid #d6d6d6; }
pre { background: #f4f4f4; border: 1px solid #dedede; padding: 0.7em; overflow-x: auto;
      font-size: 0.9em; line-height: 1.35; }
code { font-family: Consolas, "DejaVu Sans Mono", monospace; }
pre b { color: #0b4f9e; }
table { border-collapse: collapse; margin: 1em 0; display: block; overflow-x: auto; }
th, td { border: 1px solid #cfcfcf; padding: 0.35em 0.6em; vertical-align: top; text-align: left; }
th { background: #f0f0f0; }
img { max-width: 100%; height: auto; border: 1px solid #e2e2e2; }
"""

PROMPT_LINE = re.compile(r"^([A-Z]:\\[^\n&]*&gt;)(.+)$", re.M)


def slug(heading_html):
    """GitHub's id of a heading: its text in lower case, spaces as dashes,
    punctuation other than dashes and underscores dropped."""
    text = html.unescape(re.sub(r"<[^>]+>", "", heading_html)).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def page_of(guide_name):
    markdown = subprocess.run(["cmark-gfm", "-e", "table", guide_name],
                              stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
    folder = os.path.dirname(os.path.abspath(guide_name))
    ids = set()

    def heading(match):
        level, inner = match.group(1), match.group(2)
        name = slug(inner)
        if name in ids:
            sys.exit("guide_html: two sections named %r" % name)
        ids.add(name)
        return '<h%s id="%s">%s</h%s>' % (level, name, inner, level)

    body = re.sub(r"<h([1-6])>(.*?)</h\1>", heading, markdown)

    def picture(match):
        source = html.unescape(match.group(1))
        path = os.path.join(folder, source)
        if re.match(r"^[a-z]+:", source) or not source.endswith(".png") or \
                not os.path.isfile(path):
            sys.exit("guide_html: the picture %r is not a PNG file beside the guide" % source)
        with open(path, "rb") as f:
            data = base64.b64encode(f.read()).decode("ascii")
        return 'src="data:image/png;base64,%s"' % data

    body = re.sub(r'src="([^"]*)"', picture, body)
    for target in re.findall(r'href="([^"]*)"', body):
        if not target.startswith("#") or target[1:] not in ids:
            sys.exit("guide_html: the link %r names no section of the guide" % target)

    def sessions(match):
        return match.group(1) + PROMPT_LINE.sub(r"\1<b>\2</b>", match.group(2)) + "</code>"

    body = re.sub(r'(<code class="language-console">)(.*?)</code>', sessions, body, flags=re.S)
    title = re.search(r"<h1[^>]*>(.*?)</h1>", body)
    title = html.unescape(re.sub(r"<[^>]+>", "", title.group(1))) if title else "Guide"
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "img-src data:; style-src 'unsafe-inline'\">\n"
            "<title>%s</title>\n<style>%s</style>\n</head>\n<body>\n%s</body>\n</html>\n"
            % (html.escape(title), STYLE, body))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: guide_html.py GUIDE.md OUT.html")
    page = page_of(sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as f:
        f.write(page)


if __name__ == "__main__":
    main()
