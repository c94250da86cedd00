/*
 * Renders text as a QR code in SVG. libqrencode encodes the bytes at error-correction level M, and
 * each row's runs of dark modules become rectangles of one path, inset by a four-module quiet zone
 * on a white square.
 */
#include "server/cards/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace velmora::server {
namespace {

constexpr int kQuietZone = 4;

struct CodeDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::optional<std::string> qr_svg(std::string_view text) {
  const std::string data(text);
  // Version 0 lets libqrencode pick the smallest version that holds the data.
  const std::unique_ptr<QRcode, CodeDeleter> code(
      QRcode_encodeData(static_cast<int>(data.size()),
                        reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_M));
  if (!code) return std::nullopt;
  const int width = code->width;
  const std::string side = std::to_string(width + 2 * kQuietZone);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"" + side + "\" height=\"" +
                    side + "\" fill=\"#fff\"/><path fill=\"#4a1626\" d=\"";
  // One path: a run of dark modules in a row is one rectangle.
  for (int y = 0; y < width; ++y) {
    int x = 0;
    while (x < width) {
      // Only the low bit of a module's byte marks it dark.
      if ((code->data[y * width + x] & 1) == 0) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < width && (code->data[y * width + x + run] & 1) != 0) ++run;
      // Example: dark modules at x 2 to 4 of row 0 become M6 4h3v1h-3z, a 3 by 1 rectangle shifted
      // by the quiet zone.
      svg += 'M';
      svg += std::to_string(x + kQuietZone);
      svg += ' ';
      svg += std::to_string(y + kQuietZone);
      svg += 'h';
      svg += std::to_string(run);
      svg += "v1h-";
      svg += std::to_string(run);
      svg += 'z';
      x += run;
    }
  }
  svg += "\"/></svg>\n";
  return svg;
}

}  // namespace velmora::server
