// FFmpeg's log as the library keeps it for messages: a logged text may carry
// what an input or a user put in it, so its control characters come out
// escaped and the rest as it was.
#include <gtest/gtest.h>

#include "cli/media/ffmpeg.h"
#include "cli/media/library_log.h"

namespace harnox {
namespace media {
namespace {

TEST(LibraryLog, KeepsTextsWithTheirControlsEscaped) {
    CaptureLibraryLog();
    TakeOutputError();
    av_log(nullptr, AV_LOG_ERROR, "invalid preset '%s'\n", "\033[2J\nslow\t'x'");
    EXPECT_EQ(TakeOutputError(), "invalid preset '\\x1b[2J\\nslow\\x09'x''");
}

}  // namespace
}  // namespace media
}  // namespace harnox
