import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 3000000
s = 0
for i in range(1, n + 1):
    s = s + i
print(s)
