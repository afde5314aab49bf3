/*
 * Drives the module's argument and format checks from a table. Each case builds a clip of a given
 * pixel type and size in memory, then compares the message HarnoxError returns with the exact text
 * expected, where an empty string means nothing was raised. Two further tests call the registered
 * function directly through host::Function::apply. One checks that arguments of another type fall
 * back to their defaults. The other checks that a call with no clip raises an error.
 */
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace harnox {
namespace test {
namespace {

// These texts are compared byte for byte, spacing included, so they must match what the module
// raises character for character.
const char kFormat[] = "Harnox: This color format is not  supported";
const char kSize[] = "Harnox: The frame dimension must be atleast 32 X 32";
const char kSpan[] = "Harnox:span must be an odd number  between 5 and 1/8 of smaller frame dimension";
const char kTol[] = "Harnox:tol value should be between 1 and 10 ";
const char kUspan[] = "Harnox:uspan must be an odd number  between 5 and 1/8 of smaller frame dimension";
const char kUtol[] = "Harnox:utol value should be between 1 and 10";
const char kVspan[] = "Harnox:vspan must be an odd number  between 5 and 1/8 of smaller frame dimension";
const char kVtol[] = "Harnox:vtol value should be between 1 and 10";
const char kSwitches[] = "Harnox:At least one of ry, gu, bv must be true";
// Stands for a call that raises nothing.
const char kPasses[] = "";

struct CheckCase {
    const char* what;
    int pixelType, width, height;
    // Named arguments passed to the call; an empty list takes every default.
    Named named;
    const char* message;
};

using ChecksTest = PluginTest;

// When several checks fail, the message shows which one runs first. The order is format, size,
// span, tol, uspan, utol, vspan, vtol, then the ry/gu/bv switches. For example, "unsupported and
// too small" gives kFormat, "span 4 and tol 0" gives kSpan, and "switches off and vtol 11" gives
// kVtol.
TEST_F(ChecksTest, FirstFailingCheckRaisesItsExactMessage) {
    const AVSValue no(false), yes(true);
    // The span limit is the smaller dimension divided by 8 with integer division. Default span 9
    // passes at 72 (72/8 = 9) but fails at 64 (64/8 = 8). Span 5 passes at 47 (47/8 = 5) and fails
    // at 39 (39/8 = 4). A height of 32 passes the size check but allows only 32/8 = 4. uspan and
    // vspan default to span, and utol and vtol default to tol. An omitted bv counts as on.
    const std::vector<CheckCase> cases = {
        {"defaults on 72 YV12", CS_YV12, 72, 72, {}, kPasses},
        {"defaults on 72 I420", CS_I420, 72, 72, {}, kPasses},
        {"defaults on 72 YUY2", CS_YUY2, 72, 72, {}, kPasses},
        {"defaults on 72 RGB24", CS_BGR24, 72, 72, {}, kPasses},
        {"defaults on 72 RGB32", CS_BGR32, 72, 72, {}, kPasses},
        {"default span 9 > 64/8", CS_YV12, 64, 64, {}, kSpan},
        {"span 5 on 40x40", CS_YV12, 40, 40, {{"span", 5}}, kPasses},
        {"span 7 > 40/8 on 48x40", CS_YV12, 48, 40, {{"span", 7}}, kSpan},
        {"span 5 on 47x47", CS_YUY2, 47, 47, {{"span", 5}}, kPasses},
        {"span 7 on 56x56", CS_BGR24, 56, 56, {{"span", 7}}, kPasses},
        {"width 39", CS_BGR32, 39, 72, {{"span", 5}}, kSpan},
        {"height 32", CS_YV12, 72, 32, {{"span", 5}}, kSpan},
        {"width 31", CS_YV12, 31, 72, {{"span", 5}}, kSize},
        {"height 31", CS_BGR24, 72, 31, {{"span", 3}, {"tol", 0}}, kSize},
        {"pixel type 0", 0, 72, 72, {}, kFormat},
        {"planar 4:2:2 pixel type", 1 << 5 | CS_YUV | CS_PLANAR, 72, 72, {}, kFormat},
        {"unsupported and too small", 0, 16, 16, {}, kFormat},
        {"span 4", CS_YV12, 80, 80, {{"span", 4}}, kSpan},
        {"span 6", CS_YV12, 80, 80, {{"span", 6}}, kSpan},
        {"span 8", CS_YV12, 80, 80, {{"span", 8}}, kSpan},
        {"span -9", CS_YV12, 80, 80, {{"span", -9}}, kSpan},
        {"tol 0", CS_YV12, 72, 72, {{"tol", 0}}, kTol},
        {"tol 11", CS_YV12, 72, 72, {{"tol", 11}}, kTol},
        {"tol 1", CS_YV12, 72, 72, {{"tol", 1}}, kPasses},
        {"tol 10", CS_YV12, 72, 72, {{"tol", 10}}, kPasses},
        {"uspan and vspan follow span 7", CS_YUY2, 56, 56, {{"span", 7}}, kPasses},
        {"utol and vtol follow tol 10", CS_YUY2, 72, 72, {{"tol", 10}}, kPasses},
        {"uspan 9 > 64/8 with span 5", CS_YV12, 64, 64, {{"span", 5}, {"uspan", 9}}, kUspan},
        {"uspan 9 on 80 YV12", CS_YV12, 80, 80, {{"uspan", 9}}, kPasses},
        {"utol 0", CS_BGR32, 72, 72, {{"utol", 0}}, kUtol},
        {"vspan 6", CS_BGR32, 72, 72, {{"vspan", 6}}, kVspan},
        {"vspan 11 > 80/8", CS_BGR32, 80, 80, {{"vspan", 11}}, kVspan},
        {"vtol 11", CS_BGR32, 72, 72, {{"vtol", 11}}, kVtol},
        {"all switches off", CS_YV12, 72, 72, {{"ry", no}, {"gu", no}, {"bv", no}}, kSwitches},
        {"bv omitted", CS_YV12, 72, 72, {{"ry", no}, {"gu", no}}, kPasses},
        {"only bv on", CS_YV12, 72, 72, {{"ry", no}, {"gu", no}, {"bv", yes}}, kPasses},
        {"span 4 and tol 0", CS_YV12, 72, 72, {{"span", 4}, {"tol", 0}}, kSpan},
        {"switches off and vtol 11", CS_YV12, 72, 72,
         {{"ry", no}, {"gu", no}, {"bv", no}, {"vtol", 11}}, kVtol},
        {"utol 0 and vspan 4", CS_I420, 72, 72, {{"utol", 0}, {"vspan", 4}}, kUtol},
        {"tol 0 and uspan 4", CS_YV12, 72, 72, {{"tol", 0}, {"uspan", 4}}, kTol},
        {"uspan 4 and utol 0", CS_YUY2, 72, 72, {{"uspan", 4}, {"utol", 0}}, kUspan},
        {"vspan 4 and vtol 0", CS_BGR24, 72, 72, {{"vspan", 4}, {"vtol", 0}}, kVspan},
    };
    for (const CheckCase& c : cases) {
        // Names the case in any failure message from this iteration.
        SCOPED_TRACE(c.what);
        Source source{new MemoryClip(Video(c.pixelType, c.width, c.height), {}), nullptr};
        EXPECT_EQ(HarnoxError(source.clip, c.named), c.message);
        // Pass or fail, the call leaves no reference to its input behind.
        EXPECT_EQ(host::Refcounts::Of(*source.clip), 1);
    }
}

TEST_F(ChecksTest, ArgumentsOfAnotherTypeCountAsOmitted) {
    // The module reads what its create callback is given; values that are not
    // ints or bools take the defaults.
    const host::Function* f = env.FindFunction("Harnox");
    ASSERT_NE(f, nullptr);
    PClip clip = new MemoryClip(Video(CS_YV12, 72, 72), {});
    // Ten positional values, the same count as the all-undefined call below. apply is called
    // directly, so the values reach the create callback as given, with no type conversion by a
    // script parser.
    std::vector<AVSValue> args = {clip, "4", 1.5, 0, 0, 0, AVSValue(), AVSValue(), "x", true};
    const AVSValue result = f->apply(AVSValue(args), f->userData, &env);
    // A clip result means construction succeeded instead of raising.
    EXPECT_TRUE(result.IsClip());
}

TEST_F(ChecksTest, AMissingClipIsRaisedNotDereferenced) {
    const host::Function* f = env.FindFunction("Harnox");
    ASSERT_NE(f, nullptr);
    try {
        // Every slot is an undefined value, the clip's included, and userData is null.
        f->apply(AVSValue(std::vector<AVSValue>(10)), nullptr, &env);
        // Reached only if the call returned instead of throwing.
        FAIL();
    } catch (const AvisynthError& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test: any message
        // counts as long as it begins with "Harnox: ".
        EXPECT_EQ(std::string(e.msg).rfind("Harnox: ", 0), 0u) << e.msg;
    }
}

}  // namespace
}  // namespace test
}  // namespace harnox
