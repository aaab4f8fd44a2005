import sys


def build(n):
    # The numbers formatted as Q9's . operator writes them ("%.5g"). In a function, s is a
    # local variable, which CPython extends in place; at module level every += would copy it.
    s = ""
    for i in range(1, n + 1):
        s += "%.5g" % i + ","
    return s


print(len(build(int(sys.argv[1]) if len(sys.argv) > 1 else 100000)))
