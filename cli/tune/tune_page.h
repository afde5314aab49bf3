// The tuning page: index.html with tune.css and tune.js in place of its
// markers, one document that needs no other address than the API. Made by
// embed_page.cmake at build time.
#pragma once

#include <cstddef>

namespace harnox {
namespace tune {

extern const char kTunePage[];
extern const std::size_t kTunePageBytes;

}  // namespace tune
}  // namespace harnox
