import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
L = []
for i in range(n):
    L.append(i)
total = 0
for i in range(len(L)):
    total = total + L[i]
print(total)
