local C = {}
local total = 0
for line in io.lines(arg[1]) do
  for w in line:gmatch("[^ ]+") do
    C[w] = (C[w] or 0) + 1
    total = total + 1
  end
end
local distinct = 0
for _ in pairs(C) do distinct = distinct + 1 end
print(string.format("%d words, %d distinct", total, distinct))
