#!/usr/bin/env python3
"""Writes the compile workload twice: as a Q9 program and as the equivalent Python 3 program.

Both hold the same statements in the same block structure: assignments with arithmetic and
string expressions, If/ElsIf/Else chains, counted and conditional loops, and calls of a few
user functions. usage: gen_compile_workload.py N OUT.Q9 OUT.py
"""
import random
import sys


def main():
    n = int(sys.argv[1])
    q9_path, py_path = sys.argv[2], sys.argv[3]
    rnd = random.Random(9)
    q9, py = [], []

    def both(indent, q, p):
        q9.append("  " * indent + q)
        py.append("    " * indent + p)

    # Function definitions come first in both programs.
    both(0, "Function area(w, h)", "def area(w, h):")
    both(1, "Return w * h", "return w * h")
    both(0, "Function greet(name, times)", "def greet(name, times):")
    both(1, 's = "hello " . name', 's = "hello " + str(name)')
    both(1, "Return s", "return s")
    both(0, "x = 0", "x = 0")
    both(0, "y = 1", "y = 1")
    both(0, 'title = "start"', 'title = "start"')
    count = len(q9)
    names = ["x", "y", "total", "speed", "angle", "count"]
    while count < n:
        kind = rnd.randrange(6)
        a, b = rnd.choice(names), rnd.choice(names)
        k = rnd.randrange(1, 100)
        if kind == 0:
            both(0, f"{a} = ({b} + {k}) * 3 - {a} / 7", f"{a} = ({b} + {k}) * 3 - {a} / 7")
            count += 1
        elif kind == 1:
            both(0, f"If {a} > {k} & {b} < 200", f"if {a} > {k} and {b} < 200:")
            both(1, f"{a} = {a} - {k}", f"{a} = {a} - {k}")
            both(0, f"ElsIf {a} == {b}", f"elif {a} == {b}:")
            both(1, f"{b} = {b} + 1", f"{b} = {b} + 1")
            both(0, "Else", "else:")
            both(1, f"total = area({a}, {k})", f"total = area({a}, {k})")
            count += 6
        elif kind == 2:
            both(0, f"Repeat i, 1, {k}", f"for i in range(1, {k} + 1):")
            both(1, f"count = count + i * {k}", f"count = count + i * {k}")
            count += 2
        elif kind == 3:
            both(0, f"While {a} < {k * 10}", f"while {a} < {k * 10}:")
            both(1, f"{a} = {a} + 2", f"{a} = {a} + 2")
            count += 2
        elif kind == 4:
            both(0, f'title = greet("pen {k}", {k})', f'title = greet("pen {k}", {k})')
            count += 1
        else:
            both(0, f"angle = sin({a} * 3.14159 / 180) + sqrt(abs({b}))",
                 f"angle = sin({a} * 3.14159 / 180) + sqrt(abs({b}))")
            count += 1
    with open(q9_path, "w", newline="\r\n") as f:
        f.write("\n".join(q9) + "\n")
    with open(py_path, "w") as f:
        f.write("from math import sin, sqrt\n" + "\n".join(py) + "\n")


if __name__ == "__main__":
    main()
