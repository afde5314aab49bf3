// A script environment with the real module loaded, and the sources and
// expectations that the module's tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/process_frame.h"
#include "frame_pictures.h"
#include "host/runtime.h"
#include "memory_clip.h"

namespace harnox {
namespace test {

using Named = std::vector<std::pair<std::string, AVSValue>>;

// A memory clip and the test's reference to it.
struct Source {
    PClip clip;
    MemoryClip* memory;
};

class PluginTest : public ::testing::Test {
protected:
    // frames pseudo-random frames of vi, frame k seeded with seed + k, with
    // rows aligned to align.
    Source MakeSource(const VideoInfo& vi, int frames = 3, std::uint32_t seed = 1,
                      int align = 16);
    PClip Harnox(const PClip& input, const Named& named = {});
    // The message Harnox raises, or "" when it makes a filter.
    std::string HarnoxError(const PClip& input, const Named& named = {});
    // The output that ProcessFrame, with the reference line pass, makes of src.
    PVideoFrame Expected(const VideoInfo& vi, const PVideoFrame& src, const Settings& s);

    host::ScriptEnvironment env;
    std::unique_ptr<host::Plugin> plugin = host::Plugin::Load(HARNOX_PLUGIN_PATH, env);
};

}  // namespace test
}  // namespace harnox
