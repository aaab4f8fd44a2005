-- The numbers formatted as Q9's . operator writes them ("%.5g"). Lua's .. copies the whole
-- string each time (quadratic at this size), so the text is built the way Lua programs build
-- one: pieces in a table, joined once.
local n = tonumber(arg[1]) or 100000
local parts = {}
for i = 1, n do
  parts[#parts + 1] = string.format("%.5g", i) .. ","
end
print(#table.concat(parts))
