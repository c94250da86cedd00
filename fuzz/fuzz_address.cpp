// Address splitting: an address is put together from a scheme, a host, a port
// and a path, and the splitter must give those pieces back. Raw input is split
// too, for the sanitizers.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "core/text/web/address.h"
#include "fuzz_check.h"
#include "reference.h"

using namespace velmora;

namespace {

// A scheme as a caller may write it, in any letter case, or none.
std::string scheme_of(FuzzedDataProvider& in, bool& secure) {
  const int kind = in.ConsumeIntegralInRange(0, 2);
  secure = kind == 2;
  std::string scheme = kind == 0 ? "" : kind == 1 ? "http://" : "https://";
  for (char& c : scheme) {
    if (c >= 'a' && c <= 'z' && in.ConsumeBool()) c = static_cast<char>(c - 0x20);
  }
  return scheme;
}

// Bytes without '/', ':' or a zero byte.
std::string host_bytes(std::string bytes) {
  for (char& c : bytes) {
    if (c == '/' || c == ':' || c == '\0') c = 'h';
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    const Text raw(in.ConsumeRemainingBytesAsString());
    const Text host = url_host(raw);
    const Text path = url_path(raw);
    (void)url_port(raw);
    FUZZ_CHECK(path.view().starts_with('/'));
    FUZZ_CHECK_EQ(host.str(), fuzz::lower(host.view()));
    return 0;
  }

  bool secure = false;
  const std::string scheme = scheme_of(in, secure);
  const std::string host = host_bytes(in.ConsumeRandomLengthString(24));
  // The port: none, an empty one, or digits (up to 12, so that values beyond
  // 32 bits occur) followed by anything up to the path, such as ":9".
  const int port_kind = in.ConsumeIntegralInRange(0, 2);
  const std::string digits =
      std::to_string(in.ConsumeIntegralInRange<std::uint64_t>(0, 999999999999ULL));
  const std::string after_digits =
      in.ConsumeBool() ? ":" + host_bytes(in.ConsumeRandomLengthString(6)) : "";
  std::string path = in.ConsumeBool() ? "/" + in.ConsumeRandomLengthString(40) : "";
  path = path.substr(0, path.find('\0'));
  std::string address = scheme + host;
  std::int64_t port = secure ? 443 : 80;
  if (port_kind == 1) address += ":";
  if (port_kind == 2) {
    address += ":" + digits + after_digits;
    // The low 32 bits of the number, as a signed value.
    port = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoull(digits)));
  }
  address += path;
  // Without a scheme, "http" as the host, an empty port and a path "//..."
  // read as a scheme: such an address cannot be written without one.
  const std::string lowered = fuzz::lower(address);
  if (scheme.empty() && (lowered.starts_with("http://") || lowered.starts_with("https://"))) {
    return 0;
  }

  const Text a(address);
  FUZZ_CHECK_EQ(url_host(a).str(), fuzz::lower(host));
  FUZZ_CHECK_EQ(url_path(a).str(), path.empty() ? std::string("/") : path);
  FUZZ_CHECK_EQ(static_cast<std::int64_t>(url_port(a)), port);
  FUZZ_CHECK(is_secure_address(a) == secure);
  FUZZ_CHECK(has_web_scheme(a) == !scheme.empty());
  return 0;
}
