-- wrk: every request asks for a card no one asked for before, so that each is
-- drawn. Names are plain ASCII, escaped byte by byte as the program writes them.
local counter = 0
local threads = 0
thread_id = 0  -- set in each thread's own state by setup

function setup(thread)
  threads = threads + 1
  thread:set("thread_id", threads)
end

local function escaped(s)
  return (s:gsub(".", function(c) return string.format("%%%02X", string.byte(c)) end))
end

function request()
  counter = counter + 1
  local lx = escaped("Love" .. thread_id .. "x" .. counter .. "x" .. tostring(os.time()))
  return wrk.format("GET", "/card.png?lx=" .. lx .. "&cl=" .. escaped("Sender"))
end
