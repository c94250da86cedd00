#include "server/cards/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace velmora::server {
namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void flush(png_structp /*png*/) {}

// Deflate level 3 without row filters: on a card, four times quicker than
// level 6 with every filter tried, and a little smaller.
constexpr int kCompressionLevel = 3;

}  // namespace

std::string png_of(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  // Everything libpng may jump over on an error exists before setjmp.
  std::string out;
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || pixels == nullptr) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append, flush);
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Cairo's RGB24: one native 32-bit word a pixel, 0xXXRRGGBB.
    const auto* source = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
    png_byte* out_pixel = row.data();
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = source[x];
      *out_pixel++ = static_cast<png_byte>(pixel >> 16U);
      *out_pixel++ = static_cast<png_byte>(pixel >> 8U);
      *out_pixel++ = static_cast<png_byte>(pixel);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace velmora::server
