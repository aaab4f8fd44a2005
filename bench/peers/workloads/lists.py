L = []
for i in range(1000000):
    L.append(i)
total = 0
for i in range(len(L)):
    total = total + L[i]
print(total)
