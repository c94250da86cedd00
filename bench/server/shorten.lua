-- wrk: every request shortens a new greeting-page link, encoded as the
-- program encodes it (every byte as %XX).
local counter = 0
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("id", threads)
end

local function encode(s)
  return (s:gsub(".", function(c) return string.format("%%%02X", string.byte(c)) end))
end

function request()
  counter = counter + 1
  local link = base .. "/qingrenjie/1314.asp?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD&n=" .. run .. "-" ..
                 id .. "-" .. counter
  return wrk.format("POST", "/index.php/url/shorten",
                    {["Content-Type"] = "application/x-www-form-urlencoded"},
                    "url=" .. encode(link))
end

function init(args)
  base = args[1]
  run = args[2]
end
