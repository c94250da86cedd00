// percent_decode_utf8 against a plain decoder of its escapes, and the UTF-8
// percent encoder against decoding.
#include <string>

#include "core/text/code_pages/codepage.h"
#include "core/text/web/percent.h"
#include "fuzz_check.h"

using namespace velmora;

namespace {

int hex_value(char c) {
  const std::string_view digits = "0123456789abcdef";
  const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  const std::size_t at = digits.find(lower);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// "%" and two hexadecimal digits give their byte (none for 00); everything
// else, a "%" without two digits included, is taken as it stands.
std::string unescaped(std::string_view t) {
  std::string out;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '%' && i + 2 < t.size() && hex_value(t[i + 1]) >= 0 && hex_value(t[i + 2]) >= 0) {
      const int value = hex_value(t[i + 1]) * 16 + hex_value(t[i + 2]);
      if (value != 0) out.push_back(static_cast<char>(value));
      i += 3;
    } else {
      out.push_back(t[i]);
      i += 1;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text text(std::string_view(reinterpret_cast<const char*>(data), size));
  const Text decoded = percent_decode_utf8(text);
  FUZZ_CHECK_EQ(decoded, utf8_bytes_to_system(Bytes(unescaped(text.view()))));

  // The encoder writes every byte of the UTF-8 form as "%XX", and decoding
  // that gives the same text back.
  const Text encoded = percent_encode_utf8(decoded);
  const std::string utf8 = to_utf8(decoded).str();
  FUZZ_CHECK_EQ(encoded.size(), 3 * utf8.size());
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const char expected[] = {'%', kHex[b >> 4U], kHex[b & 0xFU]};
    FUZZ_CHECK_EQ(encoded.view().substr(3 * i, 3), std::string_view(expected, 3));
  }
  FUZZ_CHECK_EQ(percent_decode_utf8(encoded), decoded);
  return 0;
}
