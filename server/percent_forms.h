// Percent escapes in request targets and form bodies, undone to raw bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

// Lenient, as the text library reads escapes: "%XX" becomes its byte, "%00"
// adds nothing, and a "%" without two hexadecimal digits after it stays as it is.
std::string unescape_lenient(std::string_view escaped);

// Strict, for form values: "%XX" becomes its byte and "+" a blank; a "%"
// without two hexadecimal digits after it makes the whole value malformed.
std::optional<std::string> unescape_form_value(std::string_view escaped);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(std::string_view bytes);

}  // namespace velmora::server
