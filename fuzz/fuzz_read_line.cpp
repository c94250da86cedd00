// read_line against a plain reading of its rules, line by line, to the end.
#include <string>

#include "core/text/line_reader.h"
#include "fuzz_check.h"
#include "reference.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TextStream stream(bytes);
  std::size_t at = 0;  // the reference's read position
  while (!stream.at_end()) {
    FUZZ_CHECK(at < size);
    // The line runs, character by character, to LF or 0x1A (neither of them
    // counts right after a lead byte), or to the end.
    std::size_t end = at;
    while (end < size && bytes[end] != '\n' && bytes[end] != '\x1A')
      end += fuzz::width_at(bytes, end);
    end = std::min(end, size);
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end < size ? end + 1 : size;

    const Text got = read_line(stream);
    FUZZ_CHECK_EQ(got, Text(line));
    FUZZ_CHECK_EQ(static_cast<std::int64_t>(stream.position), static_cast<std::int64_t>(at));
  }
  FUZZ_CHECK_EQ(static_cast<std::int64_t>(at), static_cast<std::int64_t>(size));
  FUZZ_CHECK(read_line(stream).empty());
  return 0;
}
