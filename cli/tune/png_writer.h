// PNG files of 8-bit RGB images, written for speed rather than size: the
// server sends them over a local connection.
#pragma once

#include <string>

#include "cli/tune/screen_image.h"

namespace harnox {
namespace tune {

std::string EncodePng(const RgbImage& image);

}  // namespace tune
}  // namespace harnox
