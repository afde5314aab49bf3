#include "cli/command/span_hint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame_pictures.h"
#include "host/runtime.h"
#include "memory_clip.h"

namespace harnox {
namespace cli {
namespace {

// The spans a hint line names for the window argument name: "span 5, 7 or 9",
// "span 5 only", "any odd span from 5 to 15", "no span (...)".
std::set<int> SpansNamedBy(const std::string& hint, const std::string& name) {
    const std::string after = hint.substr(hint.find(" allows ") + 8);
    std::set<int> spans;
    if (after.compare(0, 3 + name.size(), "no " + name) == 0) return spans;
    const std::string range = "any odd " + name + " from ";
    if (after.compare(0, range.size(), range) == 0) {
        char* end = nullptr;
        const long from = std::strtol(after.c_str() + range.size(), &end, 10);
        const long to = std::strtol(end + 4, nullptr, 10);  // past " to "
        for (long s = from; s <= to; s += 2) spans.insert(static_cast<int>(s));
        return spans;
    }
    EXPECT_EQ(after.compare(0, name.size() + 1, name + " "), 0) << hint;
    for (const char* c = after.c_str() + name.size(); *c && *c != '(';) {
        char* end = nullptr;
        const long value = std::strtol(c, &end, 10);
        if (end == c) {
            ++c;
        } else {
            spans.insert(static_cast<int>(value));
            c = end;
        }
    }
    return spans;
}

// The hint after the module's refusal of a window names exactly the values
// the module then accepts for that window, for every window argument.
TEST(SpanHint, NamesExactlyTheSpansTheModuleAccepts) {
    host::ScriptEnvironment env;
    const std::unique_ptr<host::Plugin> plugin = host::Plugin::Load(HARNOX_PLUGIN_PATH, env);
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{30, 72}, {72, 36}, {40, 40}, {47, 47},   {48, 40},
                          {64, 64}, {80, 72}, {56, 56}, {400, 120}, {1920, 1080}};
    for (const Size& size : sizes) {
        const PClip clip(new test::MemoryClip(test::Video(CS_YV12, size.width, size.height), {}));
        // The other windows at 5, so that their defaults are not what fails.
        auto refusal = [&](const std::string& name, int span) -> std::string {
            std::vector<std::pair<std::string, std::string>> named = {
                {"span", "5"}, {"uspan", "5"}, {"vspan", "5"}};
            for (auto& argument : named)
                if (argument.first == name) argument.second = std::to_string(span);
            try {
                env.InvokeWithText("Harnox", {AVSValue(clip)}, named);
            } catch (const AvisynthError& error) {
                return error.msg;
            }
            return "";
        };
        for (const std::string name : {"span", "uspan", "vspan"}) {
            std::set<int> accepted;
            const int beyond = (size.width < size.height ? size.width : size.height) / 8 + 4;
            for (int span = -2; span <= beyond; ++span)
                if (refusal(name, span).empty()) accepted.insert(span);
            // An even span is never accepted, so its refusal carries the hint.
            const std::optional<std::string> hint =
                SpanHint(refusal(name, 4), size.width, size.height);
            ASSERT_TRUE(hint) << name << " on " << size.width << "x" << size.height;
            // Where no window fits, the first refusal may be another's.
            if (accepted.empty())
                EXPECT_NE(hint->find(" allows no "), std::string::npos) << *hint;
            else
                EXPECT_EQ(SpansNamedBy(*hint, name), accepted) << *hint;
        }
    }
}

}  // namespace
}  // namespace cli
}  // namespace harnox
