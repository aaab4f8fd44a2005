#!/usr/bin/env python3
"""Fails on an include that points the wrong way between the folders of the product.

Each folder is one layer and may include only the folders below it (and itself):

    platform                      the small layers over the operating system
    core      -> platform         the language: values, tables, messages, parser, compiler
    runtime   -> core             the interpreter; knows nothing of drawing
    graphics  -> platform         pure drawing; knows nothing of the language
    publish   -> core             HTML export and archives
    reference -> publish, core    the language reference: help entries and their pages
    engine    -> runtime, graphics, publish  the drawing statements, RunControl (which
                                  plays archives)
    cli       -> engine, publish, core  q9run talks to a run through RunControl; graphics
                                  only for the faces q9run.js draws text with, as web/ does
    ide       -> engine, reference, publish, core   the only code that includes Qt
    web       -> engine, graphics, runtime, publish, core  the web player's C++ half

Includes are written with their folder ("runtime/eval.h"); an include without a folder
that names a header of the product is an error too, since it hides which way it points.
Tests and benchmarks may include anything of the product.

The build holds to the same table: each library is compiled with the include folders of the
layers it may reach (the table closed over the layers below, since a header of engine/ includes
runtime/ for whoever includes it) and not the root, so an include that points up fails to
compile. This script is stricter than the compiler can be: it also refuses a layer skipped
(cli/ including runtime/ itself rather than through engine/).

usage: check_layers.py [ROOT]          check every include of the product
       check_layers.py --include-folders    print "folder: layers it may reach", one a line,
                                            for the build
"""
import os
import re
import sys

ALLOWED = {
    "platform": {"platform"},
    "core": {"core", "platform"},
    "runtime": {"runtime", "core", "platform"},
    "graphics": {"graphics", "platform"},
    "engine": {"engine", "runtime", "graphics", "publish", "core", "platform"},
    "publish": {"publish", "core", "platform"},
    "reference": {"reference", "publish", "core", "platform"},
    "cli": {"cli", "engine", "graphics", "publish", "core", "platform"},
    "ide": {"ide", "engine", "reference", "publish", "core", "platform"},
    "web": {"web", "engine", "graphics", "runtime", "publish", "core", "platform"},
}
QT_FOLDERS = {"ide"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Q[A-Za-z]*(/|$)|^Qt")


def product_headers(root):
    names = set()
    for folder in ALLOWED:
        path = os.path.join(root, folder)
        if os.path.isdir(path):
            names.update(n for n in os.listdir(path) if n.endswith(".h"))
    return names


def check_file(root, folder, path, headers):
    problems = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, target = match.groups()
            where = f"{os.path.relpath(path, root)}:{number}: {line.strip()}"
            if quote == "<":
                if QT_HEADER.match(target) and folder not in QT_FOLDERS:
                    problems.append(f"{where}: only ide/ includes Qt")
                continue
            layer = target.split("/")[0] if "/" in target else None
            if layer is None:
                if target in headers:
                    problems.append(f"{where}: write the folder of the header")
                continue
            if layer in ALLOWED and layer not in ALLOWED[folder]:
                problems.append(f"{where}: {folder}/ may not include {layer}/")
    return problems


def reachable(folder):
    """The layers whose headers a file of folder can end up including, itself first."""
    seen = [folder]
    for layer in sorted(ALLOWED[folder] - {folder}):
        seen += [f for f in reachable(layer) if f not in seen]
    return seen


def main():
    if sys.argv[1:] == ["--include-folders"]:
        for folder in ALLOWED:
            print(f"{folder}: {' '.join(reachable(folder))}")
        return 0
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    headers = product_headers(root)
    problems = []
    for folder in ALLOWED:
        base = os.path.join(root, folder)
        for directory, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    problems += check_file(root, folder, os.path.join(directory, name), headers)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} include(s) point the wrong way")
        return 1
    print("check_layers: every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
