local n = tonumber(arg[1]) or 1000000
local L = {}
for i = 0, n - 1 do
  L[#L + 1] = i
end
local total = 0
for i = 1, #L do
  total = total + L[i]
end
print(total)
