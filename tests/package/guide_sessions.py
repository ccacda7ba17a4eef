#!/usr/bin/env python3
"""Runs the sessions of the guide on the unpacked package, as a reader would.

    guide_sessions.py [--show] GUIDE PACKAGE -- WINE...

A session is a fenced block marked `console`. Each of its lines that starts
with a prompt, "C:\\FOLDER>", is a command typed in FOLDER; the lines after
it, up to the next prompt, are what the Command Prompt shows (stdout and
stderr). FOLDER is the package folder, "C:\\" and the package's own folder
name, or a folder inside it. Every session of the guide runs, in the guide's
order, in one copy of the package (a later session may use a file an
earlier one wrote), each in one batch file under Wine's cmd.exe (the
program WINE... names), so quoting, "%errorlevel%" and the search for
skeilo-path.exe in the current folder are the Command Prompt's own.

A session fails when a command shows other lines than the guide, or when a
command ends with a status other than 0 and the guide does not show the
status with the next command ("echo %errorlevel%", which keeps it). A fenced block of
another kind that holds a prompt line fails too: it would look like a
session and never run. With --show, each session is printed as it runs
now, to be pasted into the guide. With --markup, nothing is run: only the
blocks and the prompts' folders are checked, against the package folder
name PACKAGE (which need not exist), as the native tests do.
"""
import os
import re
import subprocess
import sys

PROMPT = re.compile(r"^([A-Z]:\\[^>]*)>(.*)$")
FENCE = re.compile(r"^( *)(```+|~~~+)\s*([^`\s]*)")
MARK = "@@skeilo-guide-end"

# What Wine says for a system error, and what Windows says for it: the
# guide shows Windows' words.
WINDOWS_REASONS = {
    "File not found.": "The system cannot find the file specified.",
    "Path not found.": "The system cannot find the path specified.",
}


class Session:
    def __init__(self, line):
        self.line = line  # of the opening fence, from 1
        self.commands = []  # [folder, command, shown lines, line number]


def read_sessions(guide):
    """The console sessions of the guide, and the faults of its markup."""
    sessions, faults = [], []
    lines = guide.split("\n")
    at = 0
    while at < len(lines):
        fence = FENCE.match(lines[at])
        if not fence:
            at += 1
            continue
        # A block in a list item is indented with the item's text.
        indent, start, kind = fence.group(1), at, fence.group(3)
        at += 1
        body = []
        while at < len(lines) and not lines[at].startswith(indent + fence.group(2)):
            text = lines[at]
            body.append((at + 1, text[len(indent):] if text.startswith(indent) else text))
            at += 1
        at += 1
        if kind != "console":
            for number, text in body:
                if PROMPT.match(text):
                    faults.append("line %d: a prompt in a block marked %r, not console: it "
                                  "would never run" % (number, kind))
            continue
        session = Session(start + 1)
        for number, text in body:
            prompt = PROMPT.match(text)
            if prompt:
                session.commands.append([prompt.group(1), prompt.group(2), [], number])
            elif not session.commands:
                faults.append("line %d: a session must start with a prompt" % number)
            else:
                session.commands[-1][2].append(text)
        for command in session.commands:
            while command[2] and command[2][-1].strip() == "":
                command[2].pop()
        if not session.commands:
            faults.append("line %d: a session without a command" % (start + 1))
        sessions.append(session)
    return sessions, faults


def folder_on_disk(folder, package):
    """The folder of the unpacked package that the prompt's FOLDER names."""
    top = "C:\\" + os.path.basename(package)
    if folder != top and not folder.startswith(top + "\\"):
        return None
    inside = folder[len(top):].strip("\\")
    return os.path.join(package, *inside.split("\\")) if inside else package


def batch_of(session, package):
    """The batch file that types the session's commands in their folders."""
    lines = ["@echo off"]
    current = None
    for folder, command, _, _ in session.commands:
        if folder != current:  # (a cd between a command and its status would reset it)
            lines.append('cd /d "%s"' % windows_name(folder_on_disk(folder, package)))
            current = folder
        lines.append(command)
        lines.append("echo %s %%errorlevel%%" % MARK)
    return "\r\n".join(lines) + "\r\n"


def windows_name(name):
    """The name by which Wine's programs see the file `name` (drive Z: is /)."""
    return "Z:" + name.replace("/", "\\")


def run_session(session, package, wine):
    """What each command of the session shows, and its status."""
    batch = os.path.join(package, "..", "session.bat")
    with open(batch, "w", newline="") as f:
        f.write(batch_of(session, package))
    run = subprocess.run(wine + ["cmd", "/c", windows_name(os.path.abspath(batch))], cwd=package,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    os.remove(batch)
    text = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n").replace("\r", "")
    shown, lines = [], []
    for line in text.split("\n"):
        if not line.startswith(MARK + " "):
            lines.append(windows_reason(line))
            continue
        while lines and lines[-1].strip() == "":
            lines.pop()
        shown.append((lines, line[len(MARK) + 1:].strip()))
        lines = []
    return shown


def windows_reason(line):
    """A message line with Wine's words for a system error put as Windows'."""
    for wine_words, windows_words in WINDOWS_REASONS.items():
        if line.endswith(": " + wine_words):
            return line[:-len(wine_words)] + windows_words
    return line


USAGE = ("usage: guide_sessions.py [--show] GUIDE PACKAGE -- WINE...\n"
         "       guide_sessions.py --markup GUIDE PACKAGE")


def main():
    arguments = sys.argv[1:]
    mode = arguments[0] if arguments[:1] in (["--show"], ["--markup"]) else None
    if mode:
        arguments = arguments[1:]
    show = mode == "--show"
    if mode == "--markup" and len(arguments) == 2:
        wine = None  # the markup and the prompts' folders only; PACKAGE need not exist
    elif mode != "--markup" and len(arguments) >= 4 and arguments[2] == "--":
        wine = arguments[3:]
    else:
        sys.exit(USAGE)
    guide_name, package = arguments[0], os.path.abspath(arguments[1])
    with open(guide_name, encoding="utf-8") as f:
        sessions, faults = read_sessions(f.read())
    commands = 0
    for session in sessions:
        for folder, command, _, number in session.commands:
            if folder_on_disk(folder, package) is None:
                faults.append("line %d: the prompt's folder %s is not the package folder "
                              "C:\\%s or a folder in it" % (number, folder,
                                                             os.path.basename(package)))
    if faults:
        sys.exit("guide sessions: %s\n  %s" % (guide_name, "\n  ".join(faults)))
    if wine is None:
        print("guide sessions: %d sessions in %s, each typed in the package folder %s" % (
            len(sessions), guide_name, os.path.basename(package)))
        return
    for session in sessions:
        results = run_session(session, package, wine)
        for i, (folder, command, expected, number) in enumerate(session.commands):
            commands += 1
            got, status = results[i] if i < len(results) else ([], None)
            if show:
                print("%s>%s" % (folder, command))
                print("\n".join(got))
                if status != "0":
                    print("[status %s]" % status)
                continue
            if got != expected:
                faults.append("line %d: %s>%s shows:\n%s\n  the guide shows:\n%s" % (
                    number, folder, command, indent(got), indent(expected)))
            status_shown = any(c[1].strip().lower() == "echo %errorlevel%"
                               for c in session.commands[i:i + 2])
            if status != "0" and not status_shown:
                faults.append("line %d: %s>%s ended with status %s, which the guide does not "
                              "show" % (number, folder, command, status))
        if show:
            print("-" * 20)
    if faults:
        sys.exit("guide sessions: %d faults in %s\n%s" % (len(faults), guide_name,
                                                           "\n".join(faults)))
    print("guide sessions: %d sessions, %d commands run as %s shows them" % (
        len(sessions), commands, guide_name))


def indent(lines):
    return "\n".join("    | " + line for line in lines) if lines else "    (nothing)"


if __name__ == "__main__":
    main()
