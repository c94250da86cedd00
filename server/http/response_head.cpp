/*
 * Writes an HTTP/1.x head straight into a string: the status line with its standard reason phrase,
 * a default Server field, the answer's fields with later duplicates winning, then Content-Length
 * and Connection as version and keep-alive need.
 */
#include "server/http/response_head.h"

#include <boost/beast/http/status.hpp>

#include <charconv>
#include <ostream>
#include <string_view>

namespace velmora::server {
namespace {

// ASCII-only lower-casing; bytes from 0x80 up are left as they are and so compare byte for byte.
unsigned char lower(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void append_number(std::string& out, std::size_t number) {
  // A 64-bit std::size_t has at most 20 decimal digits, so 24 bytes are always enough for
  // to_chars.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void append_field(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

}  // namespace

void append_response_head(std::string& out, const Response& answer, unsigned version,
                          bool keep_alive, std::size_t length) {
  namespace http = boost::beast::http;
  const auto status = static_cast<unsigned>(answer.status);
  // Any version other than 10 is written as HTTP/1.1.
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  append_number(out, status);
  out += ' ';
  const auto reason = http::obsolete_reason(http::int_to_status(status));
  out.append(reason.data(), reason.size());
  out += "\r\n";
  const auto& fields = answer.headers;
  bool own_server = false;
  for (const auto& field : fields) own_server = own_server || same_name(field.first, "Server");
  if (!own_server) out += "Server: velmora-server\r\n";
  // A field is skipped when a later one has the same name ignoring case, so [X-A: 1, Y: 2, x-a: 3]
  // writes "Y: 2" and then "x-a: 3".
  for (std::size_t i = 0; i < fields.size(); ++i) {
    bool replaced = false;
    for (std::size_t j = i + 1; j < fields.size() && !replaced; ++j) {
      replaced = same_name(fields[i].first, fields[j].first);
    }
    if (!replaced) append_field(out, fields[i].first, fields[i].second);
  }
  if (status != 204 && status != 304) {
    out += "Content-Length: ";
    append_number(out, length);
    out += "\r\n";
  }
  if (version >= 11 && !keep_alive) out += "Connection: close\r\n";
  if (version < 11 && keep_alive) out += "Connection: keep-alive\r\n";
  out += "\r\n";
}

}  // namespace velmora::server
