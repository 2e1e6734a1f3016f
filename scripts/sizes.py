#!/usr/bin/env python3
"""Prints the figures of docs/architecture.md's Sizes table from a source tree.

    python3 scripts/sizes.py [ROOT]        # ROOT: the tree to measure, this checkout by default

Measure another commit without touching the checkout:
    mkdir /tmp/t && git archive COMMIT | tar -x -C /tmp/t && python3 scripts/sizes.py /tmp/t

The counts (docs/architecture.md, "Sizes", says what each one means):
  1. plumbing share of the area folders' page code;
  2. lines of each selector page (its own class's unit, or its description);
  3. client call sites that name a procedure by a string;
  4. central files a new area touches.
"""
import os
import re
import sys

AREAS = ["organisation", "kindergarten", "roll", "statuschange", "courses", "termrecords",
         "graduation", "evaluation", "exam", "admin", "query", "statistics"]
CLIENT = ["core", "shell", "exchange", "app"] + AREAS

# A line that builds furniture by hand: an action, its enable rule or signal, a lookup, a grid
# column, a widget's place, a search for a child, a tick column, a progress window's hide and
# restore, a hidden base action, an index rebuild of a hand-over.
PLUMBING_LINE = re.compile(
    r"new QAction\b|connect\(act|->setEnabled\(|->setVisible\(false\)|\bact\w+Update\b|UpdateActions\(\)"
    r"|SetLookup\w*\(|AddColumn\(|setGeometry\(|\bkLeft\b|\bkColumnWidth\b|findChild<|FieldText\(|HasRows\("
    r"|\"SELECT\"|ProgressForm\w*->(hide|show)\(|IndexLevels\.NaviLevel\d|WM_REBUILD_INDEX")
# Functions that are plumbing as a whole: the hand-written hand-over of a step page, the event
# filters of selectors, the enable handlers.
PLUMBING_FUNCTION = re.compile(r"^[\w:<>*& ]*\b\w+::(PageActivated|eventFilter|UpdateActions|act\w+Update)\(")
PROCEDURE_STRING = re.compile(r"\"(?:open|pub|login)_[A-Za-z_]*[A-Za-z]\"")


def sources(root, folders, exts=(".cpp", ".h")):
    for folder in folders:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d != "tests")
            for name in sorted(filenames):
                if name.endswith(exts):
                    yield os.path.join(dirpath, name)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def code_lines(lines):
    """The non-blank lines that are not comment lines, comments at their end removed."""
    out = []
    in_block = False
    for line in lines:
        s = line.strip()
        if in_block:
            if "*/" in s:
                in_block = False
            continue
        if s.startswith("/*"):
            in_block = "*/" not in s
            continue
        if not s or s.startswith("//"):
            continue
        out.append(re.sub(r"\s//.*$", "", line))
    return out


# The first line of a function's definition (its body follows).
FUNCTION_HEAD = re.compile(r"^[A-Za-z_][\w:<>*&, ]*\b(\w+::~?\w+|\w+)\s*\([^;]*$")


def functions(lines):
    """The functions defined in these code lines, each as the list of its lines (head to the
    closing brace)."""
    i = 0
    while i < len(lines):
        if FUNCTION_HEAD.match(lines[i]) and not lines[i].rstrip().endswith(";"):
            depth, opened, j = 0, False, i
            while j < len(lines):
                depth += lines[j].count("{") - lines[j].count("}")
                opened = opened or "{" in lines[j]
                if opened and depth <= 0:
                    break
                j += 1
            yield lines[i:j + 1]
            i = j + 1
        else:
            i += 1


def plumbing(root):
    """Lines of the area folders' functions that are plumbing as a whole (a hand-over, an enable
    handler or an event filter, or a function with a line that builds furniture by hand), and the
    lines of all their functions."""
    total = plumb = 0
    for path in sources(root, AREAS, (".cpp",)):
        for body in functions(code_lines(read(path))):
            total += len(body)
            if PLUMBING_FUNCTION.match(body[0]) or any(PLUMBING_LINE.search(line) for line in body):
                plumb += len(body)
    return plumb, total


def selectors(root):
    units = []
    descriptions = []
    for path in sources(root, CLIENT):
        rel = os.path.relpath(path, root)
        text = read(path)
        if path.endswith(".h") and any(re.search(r"public\s+TLinkSelectForm\b", l) for l in text):
            cpp = path[:-2] + ".cpp"
            n = len(text) + (len(read(cpp)) if os.path.exists(cpp) else 0)
            units.append((rel[:-2], n))
        if path.endswith(".cpp"):
            for i, line in enumerate(text):
                m = re.search(r"SelectorDesc\s+(k\w+)\s*=\s*\{", line)
                if not m:
                    continue
                j = i
                while j < len(text) and not text[j].rstrip().endswith("};"):
                    j += 1
                descriptions.append((f"{rel}:{m.group(1)}", j - i + 1))
    return units, descriptions


def procedure_strings(root):
    sites = []
    for path in sources(root, CLIENT):
        for n, line in enumerate(code_lines(read(path))):
            for m in PROCEDURE_STRING.finditer(line):
                sites.append((os.path.relpath(path, root), m.group(0)))
    return sites


def central_files(root):
    """Files that hold a row per area, so that a new area must be written into them: the list of
    the areas' page registrations, of their server modules, of their index kinds, of their
    procedure declarations. A file counts when it holds such rows of at least three areas (or
    three rows, for the index kinds, whose rows do not name their area)."""
    rows = [
        re.compile(r"\bregister\w+Pages\b"),                  # app/Areas.cpp
        re.compile(r"\bAreaModule\s+\w+Module\(\)"),           # the server's module list
        re.compile(r"\{\s*\d\s*,\s*\d{3}\s*,\s*Load\w+\s*\}"),  # a central table of index kinds
        re.compile(r"#include \"protocol/\w+\.h\""),           # a list of every declaration
    ]
    found = []
    for path in sources(root, ["app", "shell", "core", "exchange", "protocol", "server"]):
        rel = os.path.relpath(path, root)
        if "/tests/" in rel:
            continue
        text = "\n".join(code_lines(read(path)))
        for i, row in enumerate(rows):
            hits = set(row.findall(text))
            if i == 3 and "kDeclarations" not in text:
                continue
            if len(hits) >= 3:
                found.append(rel)
                break
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    plumb, total = plumbing(root)
    print(f"1. plumbing share of the area folders' functions: {plumb} of {total} lines, {100.0 * plumb / max(total, 1):.1f} %")
    units, descriptions = selectors(root)
    print(f"2. selector pages: {len(units)} own classes, {len(descriptions)} descriptions; "
          f"over 15 lines: {sum(1 for _, n in units + descriptions if n > 15)}")
    for name, n in sorted(units):
        print(f"   class  {n:5d}  {name}")
    for name, n in sorted(descriptions):
        print(f"   desc   {n:5d}  {name}")
    sites = procedure_strings(root)
    print(f"3. client call sites naming a procedure by string: {len(sites)}")
    for path, name in sites:
        print(f"   {path}: {name}")
    central = central_files(root)
    print(f"4. central files a new area touches: {len(central)}")
    for path in central:
        print(f"   {path}")


if __name__ == "__main__":
    main()
