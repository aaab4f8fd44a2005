#!/usr/bin/env python3
"""Writes the text of the words workload: lines of lower-case words separated by single
blanks, at most 79 bytes a line, until the file holds at least BYTES bytes. The same arguments
give the same file on every machine (a fixed linear congruential generator, no library
randomness), so every interpreter and every run counts the same words.

The vocabulary has 50,000 words made of syllables; a word is chosen log-uniformly over its
rank, so a few words are very common and most are rare, as in prose: the table of counts
grows to tens of thousands of keys while most updates hit keys already there.

usage: make_text.py OUT [BYTES]   (default 10,000,000)
"""
import sys

SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "bu", "do", "fa", "gi",
             "ha", "ju", "pe", "qui", "ro", "su", "we", "xa", "yo", "an", "el", "in", "or"]
VOCABULARY = 50000


class Generator:
    """The C library's classic rand(): state * 1103515245 + 12345 modulo 2^31, of which only the
    upper 15 bits are used (the low bits of such a generator repeat with short periods)."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state >> 16

    def fraction(self):
        return (self.next() * 32768 + self.next()) / (1 << 30)


def vocabulary(generator):
    words = []
    seen = set()
    while len(words) < VOCABULARY:
        count = 1 + generator.next() % 4
        word = "".join(SYLLABLES[generator.next() % len(SYLLABLES)] for _ in range(count))
        if word not in seen:
            seen.add(word)
            words.append(word)
    return words


def write_text(path, size):
    generator = Generator(20240101)
    words = vocabulary(generator)
    written = 0
    lines = []
    line = []
    width = 0
    while written < size:
        word = words[int(VOCABULARY ** generator.fraction()) - 1]
        if width + len(word) + 1 > 79 and line:
            text = " ".join(line) + "\n"
            lines.append(text)
            written += len(text)
            line, width = [], 0
        line.append(word)
        width += len(word) + 1
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.writelines(lines)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_text.py OUT [BYTES]")
    write_text(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10_000_000)


if __name__ == "__main__":
    main()
