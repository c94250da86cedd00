// Percent escapes in form bodies, undone to raw bytes, and the UTF-8 check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

// Strict, for form values: "%XX" becomes its byte and "+" a blank; a "%"
// without two hexadecimal digits after it makes the whole value malformed.
std::optional<std::string> unescape_form_value(std::string_view escaped);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(std::string_view bytes);

}  // namespace velmora::server
