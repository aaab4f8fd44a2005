import sys

C = {}
total = 0
with open(sys.argv[1]) as text:
    for line in text:
        words = line.split()
        for w in words:
            if w in C:
                C[w] = C[w] + 1
            else:
                C[w] = 1
        total = total + len(words)
print(f"{total} words, {len(C)} distinct")
