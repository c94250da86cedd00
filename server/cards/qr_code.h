// A QR code as an SVG picture, encoded by libqrencode, for carrying a link from
// a desktop screen to a phone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

// The SVG of the QR code of the text (error correction level M, a quiet zone
// of four modules), or nothing when the text is too long for a QR code.
std::optional<std::string> qr_svg(std::string_view text);

}  // namespace velmora::server
