#!/usr/bin/env python3
"""Gathers the fonts the browser's player ships: the faces fontconfig gives on this machine for
the families Q9 programs meet (the default face, DejaVu Sans, Serif and Mono, Liberation Sans,
Serif and Mono, and the generic names), copied into one folder with the face table fonts.txt.

    scripts/web_fonts.py OUTDIR [--family NAME]... [--list]

OUTDIR receives fonts.txt and the font files under their own names. fonts.txt has one line per
face: FAMILY<TAB>BOLD(0/1)<TAB>ITALIC(0/1)<TAB>FILE. The first line is the default face (what
a family the table does not know gets); a generic family ("sans-serif") has lines of its own
naming the files of the family fontconfig gives for it, so the player reports that family as
the face obtained. A style fontconfig answers by emboldening the regular face is left out:
the player emboldens it the same way. The questions asked are those the desktop asks
fontconfig when it draws text (weight, slant, antialiasing off), so the browser draws with the
same files. --family adds a family; --list prints the files instead of copying them.
"""
import argparse
import os
import shutil
import subprocess
import sys

FAMILIES = [
    "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono",
    "Liberation Sans", "Liberation Serif", "Liberation Mono",
]
GENERIC = ["sans-serif", "serif", "monospace"]
STYLES = [(False, False), (True, False), (False, True), (True, True)]


def match(family, bold, italic):
    """fontconfig's answer: (file, index, family, bold face, italic face, emboldened)."""
    pattern = "%s:weight=%d:slant=%d:pixelsize=14:antialias=false" % (
        family.replace("-", "\\-").replace(":", "\\:"), 200 if bold else 80, 100 if italic else 0)
    out = subprocess.run(
        ["fc-match", "-f", "%{file}\t%{index}\t%{family[0]}\t%{weight}\t%{slant}\t%{embolden}",
         pattern], check=True, capture_output=True, text=True).stdout
    path, index, obtained, _, _, embolden = (out.split("\t") + [""] * 6)[:6]
    # The match carries the style asked for where fontconfig makes it up (emboldening, a
    # slanting matrix): the face's own style is read from the file.
    own = subprocess.run(["fc-query", "-i", index or "0", "-f", "%{weight}\t%{slant}", path],
                         check=True, capture_output=True, text=True).stdout
    weight, slant = (own.split("\t") + ["", ""])[:2]
    return (path, int(index or 0), obtained, int(float(weight or 80)) >= 200,
            int(float(slant or 0)) > 0, embolden.strip().lower() == "true")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    parser.add_argument("--family", action="append", default=[])
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()

    if shutil.which("fc-match") is None:
        sys.exit("web_fonts.py: fc-match (fontconfig) is not installed")
    default = match("sans-serif", False, False)[2]
    families = [default] + [f for f in FAMILIES + args.family if f != default]
    lines, files = [], {}
    for family in families + GENERIC:
        for bold, italic in STYLES:
            path, index, obtained, is_bold, is_italic, _ = match(family, bold, italic)
            if index != 0:
                sys.exit("web_fonts.py: %s is face %d of %s; the table holds whole files only"
                         % (obtained, index, path))
            name = os.path.basename(path)
            if files.setdefault(name, path) != path:
                sys.exit("web_fonts.py: two font files are called %s" % name)
            # A family fontconfig does not have gets another: its lines are the other's.
            # A generic family is a line of its own beside the family it stands for, which the
            # player reports as obtained.
            shown = [obtained] + ([family] if family in GENERIC else [])
            for name_shown in shown:
                line = "%s\t%d\t%d\t%s" % (name_shown, is_bold, is_italic, name)
                if line not in lines:
                    lines.append(line)

    if args.list:
        for name in sorted(files):
            print(files[name])
        return
    os.makedirs(args.outdir, exist_ok=True)
    for name, path in sorted(files.items()):
        shutil.copyfile(path, os.path.join(args.outdir, name))
    with open(os.path.join(args.outdir, "fonts.txt"), "w", encoding="utf-8") as table:
        table.write("\n".join(lines) + "\n")
    print("web_fonts.py: %d faces in %d files written to %s" % (len(lines), len(files),
                                                              args.outdir))


if __name__ == "__main__":
    main()
