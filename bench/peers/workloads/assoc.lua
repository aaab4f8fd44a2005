local n = tonumber(arg[1]) or 200000
local A = {}
for i = 0, 999 do
  A["k" .. i] = 0
end
for i = 1, n do
  A["k" .. i % 1000] = A["k" .. i % 1000] + i
end
print(A["k7"])
