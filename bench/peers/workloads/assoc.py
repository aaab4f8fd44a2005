import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 200000
A = {}
for i in range(1000):
    A["k" + str(i)] = 0
for i in range(1, n + 1):
    A["k" + str(i % 1000)] = A["k" + str(i % 1000)] + i
print(A["k7"])
