// The request target of an HTTP request: its path and its query fields.
#pragma once

#include <optional>
#include <string_view>

namespace velmora::server {

struct RequestTarget {
  std::string_view path;   // up to "?" or "#"
  std::string_view query;  // after "?", up to "#"; empty when there is none
};

RequestTarget split_target(std::string_view target);

// The raw (still escaped) value of the first field of this name in a query or
// form body ("a=1&b=2"); a field without "=" has the empty value.
std::optional<std::string_view> field_value(std::string_view fields, std::string_view name);

}  // namespace velmora::server
