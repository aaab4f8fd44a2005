import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
s = ""
for i in range(n):
    s = s + "ab"
print(len(s))
