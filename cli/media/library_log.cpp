#include "cli/media/library_log.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "cli/media/ffmpeg.h"
#include "cli/streams/header_text.h"

namespace harnox {
namespace media {
namespace {

std::mutex logMutex;
InputErrors inputErrors;
std::string outputError;
std::vector<std::string> inputNotes;
constexpr std::size_t kMostNotes = 3;  // the first ones tell what went wrong

enum class Origin { Output, Input, Decoder };

// Whether the context that logged belongs to reading: a demuxer or the
// input's byte source, or a decoder (frame threads log through copies of the
// decoder's context). Contexts nested in a demuxer log through their parent.
Origin OriginOf(void* context) {
    if (!context) return Origin::Output;
    const AVClass* cls = *static_cast<const AVClass**>(context);
    if (!cls) return Origin::Output;
    if (cls == avformat_get_class())
        return static_cast<AVFormatContext*>(context)->iformat != nullptr ? Origin::Input
                                                                          : Origin::Output;
    if (cls == avcodec_get_class()) {
        const AVCodec* codec = static_cast<AVCodecContext*>(context)->codec;
        return codec && av_codec_is_decoder(codec) ? Origin::Decoder : Origin::Output;
    }
    if (cls->category == AV_CLASS_CATEGORY_DECODER) return Origin::Decoder;
    return cls->category == AV_CLASS_CATEGORY_DEMUXER || cls->category == AV_CLASS_CATEGORY_INPUT
               ? Origin::Input
               : Origin::Output;
}

// Whether a warning says that something of the input was passed over.
bool TellsOfSomethingLeftOut(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("skip") != std::string::npos || text.find("ignor") != std::string::npos;
}

void NoteInput(int level, const std::string& message) {
    if (level > AV_LOG_ERROR && !TellsOfSomethingLeftOut(message)) return;
    if (inputNotes.size() < kMostNotes &&
        std::find(inputNotes.begin(), inputNotes.end(), message) == inputNotes.end())
        inputNotes.push_back(message);
}

void OnLog(void* context, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    // The text may carry what the input or the user put in it: nothing of it
    // may reach the terminal as a control.
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    if (message.empty()) return;
    std::lock_guard<std::mutex> lock(logMutex);
    const Origin origin = OriginOf(context);
    if (origin == Origin::Input) NoteInput(level, message);
    if (level > AV_LOG_ERROR) return;
    if (origin != Origin::Output) {
        ++inputErrors.count;
        if (origin == Origin::Decoder) ++inputErrors.decoderCount;
        inputErrors.last = cli::EscapeControls(message);
    } else {
        outputError = cli::EscapeControls(message);
    }
}

}  // namespace

void CaptureLibraryLog() {
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(OnLog); });
}

InputErrors InputErrorsSoFar() {
    std::lock_guard<std::mutex> lock(logMutex);
    return inputErrors;
}

std::string TakeOutputError() {
    std::lock_guard<std::mutex> lock(logMutex);
    std::string taken;
    taken.swap(outputError);
    return taken;
}

std::vector<std::string> TakeInputNotes() {
    std::lock_guard<std::mutex> lock(logMutex);
    std::vector<std::string> taken;
    taken.swap(inputNotes);
    return taken;
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace media
}  // namespace harnox
