// A drawn picture as PNG bytes, written by libpng with settings chosen for
// cards (large flat areas): quick to write and about as small as the defaults.
#pragma once

#include <cairo.h>

#include <string>

namespace velmora::server {

// The PNG (8-bit RGB) of an RGB24 image surface; "" when libpng fails.
std::string png_of(cairo_surface_t* surface);

}  // namespace velmora::server
