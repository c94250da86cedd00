// The program's heart icon, served as /favicon.ico (SVG).
#pragma once

#include <string_view>

namespace velmora::server {

std::string_view favicon_svg();

}  // namespace velmora::server
