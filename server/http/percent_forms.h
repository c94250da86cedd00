// Percent escapes in form bodies, undone to raw bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

// Strict, for form values: "%XX" becomes its byte and "+" a blank; a "%"
// without two hexadecimal digits after it makes the whole value malformed.
std::optional<std::string> unescape_form_value(std::string_view escaped);

}  // namespace velmora::server
