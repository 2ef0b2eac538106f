#!/usr/bin/env python3
"""Compiles source, test, benchmark and fuzz files one by one, syntax only.

The test build joins files into unity units, where a file that lacks an
#include can borrow it from the file before it; a plain build then fails.
Checking every file alone costs minutes (nlohmann/json.hpp and Qt's headers
are parsed again for each), so by default only the files changed since the
commit named in .ci/includes-checked are checked; --all checks every file and
--record writes HEAD there once the check passed.

    scripts/check_includes.py BUILD_DIR [--all] [--record]

BUILD_DIR is a configured build (unity or not); its compile commands give each
file the flags of its target.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RECORD = os.path.join(ROOT, ".ci", "includes-checked")
FOLDERS = ("src/", "tests/", "bench/", "fuzz/", "resources/")


def git(*args):
    return subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True)


def flags_by_file(build):
    """Each source file's compile flags, from the compile commands; a unity
    unit's flags go to every file it includes."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    flags = {}
    for entry in commands:
        args = shlex.split(entry["command"])
        if os.path.basename(args[0]) == "ccache":
            args = args[1:]
        kept, skip = [], False
        for a in args:
            if skip:
                skip = False
                continue
            if a == "-o":
                skip = True
                continue
            if a == "-c" or a == entry["file"] or a.startswith("-fsanitize") or a.startswith("-g"):
                continue
            kept.append(a)
        members = [entry["file"]]
        if "/Unity/" in entry["file"]:
            with open(entry["file"]) as unit:
                members = re.findall(r'#include "([^"]+)"', unit.read())
        for m in members:
            flags[m] = (kept, entry["directory"])
    return flags


def flags_of_includer(header, flags):
    """The flags of a compiled file that includes the header by the name the
    tree uses for it (relative to src/ or tests/, or to its own folder)."""
    names = {os.path.basename(header)}
    for top in ("src", "tests", "bench", "fuzz"):
        prefix = os.path.join(ROOT, top) + "/"
        if header.startswith(prefix):
            names.add(header[len(prefix):])
    for path, found in flags.items():
        if not os.path.exists(path) or not path.startswith(ROOT):
            continue
        with open(path, errors="replace") as f:
            text = f.read()
        for name in names:
            if f'#include "{name}"' in text and (
                    "/" in name or os.path.dirname(path) == os.path.dirname(header)):
                return found
    return None


def files_to_check(check_all):
    listed = git("ls-files", *FOLDERS).stdout.split()
    files = [f for f in listed if f.endswith((".cpp", ".h"))]
    if check_all or not os.path.exists(RECORD):
        return files, "every file"
    base = open(RECORD).read().strip()
    if git("merge-base", "--is-ancestor", base, "HEAD").returncode != 0:
        return files, "every file (the recorded commit is not in this history)"
    changed = set(git("diff", "--name-only", base).stdout.split())
    changed |= set(git("ls-files", "--others", "--exclude-standard", *FOLDERS).stdout.split())
    return [f for f in files if f in changed], "changed since " + base[:10]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__)
        return 2
    build = os.path.abspath(args[0])
    flags = flags_by_file(build)
    files, which = files_to_check("--all" in sys.argv)
    jobs = []
    for rel in files:
        path = os.path.join(ROOT, rel)
        if path.endswith(".h"):
            # A header alone: a file of one line that includes it, with the
            # flags of a source that includes it.
            found = flags_of_includer(path, flags)
            source = ["-x", "c++", "-"]
            stdin = f'#include "{path}"\n'
        else:
            found = flags.get(path)
            source, stdin = [path], None
        if not found:
            continue  # not compiled in this configuration (a fuzz target without clang)
        kept, directory = found
        jobs.append((rel, kept + ["-fsyntax-only"] + source, directory, stdin))

    def run(job):
        rel, command, directory, stdin = job
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True, input=stdin)
        return rel, done.returncode, done.stderr

    failed = 0
    with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for rel, code, err in pool.map(run, jobs):
            if code:
                failed += 1
                print(f"{rel} does not compile on its own:\n{err}")
    print(f"Includes: {len(jobs)} files checked alone ({which}), {failed} failed.")
    if failed:
        return 1
    if "--record" in sys.argv:
        head = git("rev-parse", "HEAD").stdout.strip()
        with open(RECORD, "w") as f:
            f.write(head + "\n")
        print(f"Recorded {head[:10]} in .ci/includes-checked: commit it.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
