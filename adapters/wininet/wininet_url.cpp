/*
 * Splits absolute http and https addresses into scheme, authority, path, query and fragment, and
 * builds them back into one string. parse_origin reads the host and port from the authority.
 * resolve_location starts from the base's parts and replaces those that the Location value gives.
 * Both build their result through joined, which removes dot segments from the path and
 * percent-encodes the whole address. The code is plain string work with no shared state.
 */
#include "adapters/wininet/wininet_url.h"

#include <charconv>
#include <cstddef>
#include <string_view>

#include "core/text/ascii.h"

namespace velmora {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the scheme at the start of `s` (without its ':'), or 0.
std::size_t scheme_length(std::string_view s) {
  if (s.empty() || !is_alpha(s[0])) return 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return i;
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

struct Parts {
  std::string scheme;     // small letters
  std::string authority;  // host and port
  std::string path;
  std::string query;     // with its '?', or empty
  std::string fragment;  // with its '#', or empty
};

// An absolute address with an authority ("scheme://authority/path?query#fragment").
bool split(std::string_view url, Parts& p) {
  // Without "://" right after the scheme, the input is not taken as an address, so "mailto:x" or
  // "http:/x" fails here.
  const std::size_t n = scheme_length(url);
  if (n == 0 || url.substr(n, 3) != "://") return false;
  p.scheme = ascii::lowered(url.substr(0, n));
  url.remove_prefix(n + 3);
  // When none of "/?#" follows, end is npos and the whole rest is the authority, leaving path,
  // query and fragment empty.
  const std::size_t end = url.find_first_of("/?#");
  p.authority = std::string(url.substr(0, end));
  url.remove_prefix(end == std::string_view::npos ? url.size() : end);
  const std::size_t hash = url.find('#');
  if (hash != std::string_view::npos) {
    p.fragment = std::string(url.substr(hash));
    url = url.substr(0, hash);
  }
  const std::size_t question = url.find('?');
  if (question != std::string_view::npos) {
    p.query = std::string(url.substr(question));
    url = url.substr(0, question);
  }
  p.path = std::string(url);
  return !p.authority.empty();
}

// RFC 3986, 5.2.4.
std::string remove_dot_segments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // "/.." drops the last output segment with its '/': with "/a/b" in out, this leaves "/a";
      // when out has no '/', it empties.
      const std::size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // This copies one segment, with its leading '/' when there is one, up to the next '/';
      // "/a/b/../c" ends as "/a/c".
      const std::size_t next = in.find('/', in.front() == '/' ? 1 : 0);
      const std::size_t len = next == std::string_view::npos ? in.size() : next;
      out += in.substr(0, len);
      in.remove_prefix(len);
    }
  }
  return out;
}

// Blanks and bytes from 0x80 up percent-encoded (small hexadecimal digits);
// in the query a blank becomes '+'.
std::string encoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const std::size_t query = s.find('?');
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto b = static_cast<unsigned char>(c);
    // A blank counts as part of the query when it comes after the first '?' anywhere in the joined
    // address. A '%' already present is copied as is, so escapes are never encoded twice.
    if (b == ' ' && query != std::string_view::npos && i > query) {
      out.push_back('+');
    } else if (b == ' ' || b >= 0x80) {
      ascii::append_percent_escape(out, b, ascii::kSmallHexDigits);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string joined(const Parts& p) {
  const std::string path = p.path.empty() ? "/" : remove_dot_segments(p.path);
  return encoded(p.scheme + "://" + p.authority + path + p.query + p.fragment);
}

}  // namespace

Origin parse_origin(const std::string& url) {
  Origin o;
  Parts p;
  if (!split(url, p) || (p.scheme != "http" && p.scheme != "https")) return o;
  o.secure = p.scheme == "https";
  std::string_view authority = p.authority;
  std::uint16_t port = o.secure ? 443 : 80;
  const std::size_t colon = authority.rfind(':');
  // The last ':' separates a port only when no ']' follows it, so "[::1]" keeps its colons and
  // "[::1]:8080" splits at the last one.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // An empty, non-numeric or too large port (over 65535 does not fit uint16_t) returns the
    // Origin with an empty host.
    if (error != std::errc() || end != digits.data() + digits.size()) return o;
    authority = authority.substr(0, colon);
  }
  if (authority.size() > 2 && authority.front() == '[' && authority.back() == ']') {
    authority = authority.substr(1, authority.size() - 2);
  }
  o.host = std::string(authority);
  o.port = port;
  return o;
}

std::string resolve_location(const std::string& base, const std::string& location) {
  Parts b;
  if (!split(base, b)) return {};
  const std::size_t n = scheme_length(location);
  if (n > 0) {
    Parts l;
    const std::string scheme = ascii::lowered(std::string_view(location).substr(0, n));
    if ((scheme == "http" || scheme == "https") && split(location, l)) return joined(l);
    // An absolute address of another scheme comes back unchanged when it has "://"; without it
    // ("javascript:x"), the result is empty.
    return std::string_view(location).substr(n).starts_with("://") ? location : std::string();
  }
  // The result starts as the base; the base's fragment is never inherited.
  Parts r = b;
  r.fragment.clear();
  std::string_view rest = location;
  if (rest.starts_with("//")) {
    Parts other;
    return split(b.scheme + ":" + location, other) ? joined(other) : std::string();
  }
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    r.fragment = std::string(rest.substr(hash));
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  std::string_view path = rest.substr(0, question);
  if (question != std::string_view::npos) {
    r.query = std::string(rest.substr(question));
  } else {
    // The query is always replaced, or cleared when the reference has none.
    r.query.clear();
  }
  if (path.starts_with("/")) {
    r.path = std::string(path);
  } else if (!path.empty() || question == std::string_view::npos) {
    // Like a browser's address bar, and libcurl: an empty reference (or one
    // of a fragment only) names the base's folder.
    const std::size_t slash = b.path.rfind('/');
    // The path is merged with the base's folder: base "/a/b.html" with "c.html" gives "/a/c.html",
    // and with "" gives "/a/". A query-only "?q" skips this branch and keeps "/a/b.html".
    r.path = (slash == std::string::npos ? std::string("/") : b.path.substr(0, slash + 1)) +
             std::string(path);
  }
  return joined(r);
}

}  // namespace velmora
