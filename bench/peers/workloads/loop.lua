local n = tonumber(arg[1]) or 3000000
local s = 0
for i = 1, n do
  s = s + i
end
print(s)
