// Escaping for HTML text and attribute values.
#pragma once

#include <string>
#include <string_view>

namespace velmora::server {

// "&", "<", ">", '"' and "'" as character references: safe in text and in
// quoted attribute values alike.
std::string html_escape(std::string_view text);

}  // namespace velmora::server
