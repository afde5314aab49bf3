// The Y4M colour space tags (the C tag) and the layouts they stand for.
#pragma once

#include <string>

#include "cli/streams/pixel_format.h"

namespace harnox {
namespace cli {

// The format of a C tag's value (without the C); throws a header
// StreamFault for one that is not read here. i420 puts 8-bit 4:2:0 U first.
PixelFormat Y4mColourSpace(const std::string& tag, bool i420);

// The C tag's value for a format, without the C: 4:2:0 at 8 bits is given
// by the caller's chroma siting (420jpeg, 420mpeg2, 420paldv).
std::string Y4mColourSpaceTag(PixelFormat format, const char* siting420 = "420jpeg");

// Whether the stream's samples have the layout a Y4M stream carries.
bool Y4mCarries(PixelFormat format);

}  // namespace cli
}  // namespace harnox
