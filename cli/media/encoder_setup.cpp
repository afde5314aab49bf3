#include "cli/media/encoder_setup.h"

#include <cfloat>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cli/media/pixel_layout.h"
#include "cli/streams/header_text.h"

namespace harnox {
namespace media {
namespace {

// Encoders worth naming when the chosen one can't take the clip: lossless
// ones for RGB and 4:2:2 first.
const char* const kAlternatives[] = {"ffv1", "libx264rgb", "utvideo", "libx264", "ffvhuff",
                                     "libvpx-vp9"};

// The formats encoder takes, ended by AV_PIX_FMT_NONE; null when it takes
// any (rawvideo, say). Asked of the encoder itself before lavc 61.13.100.
const AVPixelFormat* TakenFormats(const AVCodec& encoder) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    const void* formats = nullptr;
    if (avcodec_get_supported_config(nullptr, &encoder, AV_CODEC_CONFIG_PIX_FORMAT, 0, &formats,
                                     nullptr) < 0)
        return nullptr;
    return static_cast<const AVPixelFormat*>(formats);
#else
    return encoder.pix_fmts;
#endif
}

bool Takes(const AVCodec& encoder, AVPixelFormat format) {
    const AVPixelFormat* formats = TakenFormats(encoder);
    if (!formats) return true;
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format) return true;
    return false;
}

AVPixelFormat FirstTaken(const AVCodec& encoder, cli::PixelFormat host, bool alpha,
                         AVPixelFormat preferred) {
    for (AVPixelFormat format : WritableFormats(host, alpha, preferred))
        if (Takes(encoder, format)) return format;
    return AV_PIX_FMT_NONE;
}

bool HasOption(const AVCodec& encoder, const char* name) {
    return encoder.priv_class &&
           av_opt_find(const_cast<AVClass**>(&encoder.priv_class), name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

bool IsX264(const AVCodec& encoder) {
    return std::strcmp(encoder.name, "libx264") == 0 || std::strcmp(encoder.name, "libx264rgb") == 0;
}

// The option name of the encoder's own class or, failing that, of every
// encoder's; null when neither has it.
const AVOption* FindOption(const AVCodec& encoder, const char* name) {
    if (encoder.priv_class) {
        if (const AVOption* own = av_opt_find(const_cast<AVClass**>(&encoder.priv_class), name, nullptr,
                                              0, AV_OPT_SEARCH_FAKE_OBJ))
            return own;
    }
    const AVClass* common = avcodec_get_class();
    return av_opt_find(&common, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

bool IsNumeric(AVOptionType type) {
    return type == AV_OPT_TYPE_INT || type == AV_OPT_TYPE_INT64 || type == AV_OPT_TYPE_UINT64 ||
           type == AV_OPT_TYPE_FLOAT || type == AV_OPT_TYPE_DOUBLE;
}

// value when it is a plain number and nothing else; named values (such as
// "auto") are the encoder's to judge.
std::optional<double> PlainNumber(const std::string& value) {
    if (value.empty()) return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return number;
}

// The largest values of their types stand for "no bound" in FFmpeg's tables.
bool Unbounded(double max, AVOptionType type) {
    if (type == AV_OPT_TYPE_FLOAT) return max >= FLT_MAX;
    if (type == AV_OPT_TYPE_DOUBLE) return max >= DBL_MAX;
    if (type == AV_OPT_TYPE_INT) return max >= INT_MAX;
    return max >= static_cast<double>(INT64_MAX);
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Throws OutputError when value is a number outside the range FFmpeg states
// for the encoder's option key; said is how the user gave it.
void CheckRange(const AVCodec& encoder, const std::string& key, const std::string& value,
                const std::string& said) {
    const AVOption* option = FindOption(encoder, key.c_str());
    if (!option || !IsNumeric(option->type)) return;
    const std::optional<double> number = PlainNumber(value);
    if (!number || (*number >= option->min && *number <= option->max)) return;
    const std::string range = Unbounded(option->max, option->type)
                                  ? Number(option->min) + " or more"
                                  : Number(option->min) + " to " + Number(option->max);
    throw OutputError(said + " is out of range for " + encoder.name + ": " + range);
}

}  // namespace

const AVCodec& FindEncoder(const MediaOutputOptions& options, const AVOutputFormat& container) {
    std::string name = options.encoder;
    if (name.empty()) {
        name = std::strstr(container.name, "webm") ? "libvpx-vp9" : "libx264";
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    if (!encoder) throw OutputError("--encoder: this FFmpeg has no encoder " + cli::QuoteName(name));
    if (encoder->type != AVMEDIA_TYPE_VIDEO) throw OutputError("--encoder: " + cli::QuoteName(name) + " is not a video encoder");
    return *encoder;
}

AVPixelFormat ChooseEncoderFormat(const AVCodec& encoder, const AVOutputFormat& container,
                                  cli::PixelFormat host, bool alpha, AVPixelFormat preferred) {
    const AVPixelFormat format = FirstTaken(encoder, host, alpha, preferred);
    if (format != AV_PIX_FMT_NONE) return format;
    std::string others;
    for (const char* name : kAlternatives) {
        const AVCodec* other = avcodec_find_encoder_by_name(name);
        if (!other || other == &encoder || FirstTaken(*other, host, alpha, preferred) == AV_PIX_FMT_NONE)
            continue;
        if (avformat_query_codec(&container, other->id, kCompliance) == 0) continue;
        others += (others.empty() ? "" : ", ") + std::string(name);
    }
    std::string clip = cli::FormatName(host);
    if (host == cli::PixelFormat::RGB32) clip += alpha ? " with alpha" : "";
    std::string message = "the " + std::string(encoder.name) + " encoder cannot take the clip's " + clip +
                          " without converting its colours";
    message += others.empty() ? "; no encoder here can, in this container"
                              : "; encoders that can: " + others + " (--encoder NAME)";
    throw OutputError(message);
}

DictionaryPtr EncoderSettings(const AVCodec& encoder, const MediaOutputOptions& options) {
    DictionaryPtr settings;
    auto set = [&](const std::string& key, const std::string& value) {
        WithDictionary(settings, [&](AVDictionary** dictionary) {
            return av_dict_set(dictionary, key.c_str(), value.c_str(), 0);
        });
    };
    const std::string crf = !options.crf.empty() ? options.crf : IsX264(encoder) ? "18" : "";
    const std::string preset = !options.preset.empty() ? options.preset : IsX264(encoder) ? "medium" : "";
    if (!crf.empty()) {
        if (!HasOption(encoder, "crf"))
            throw OutputError("--crf: the " + std::string(encoder.name) + " encoder has no crf setting");
        CheckRange(encoder, "crf", crf, "--crf " + crf);
        set("crf", crf);
        // libvpx takes crf as a quality cap unless the bit rate is left open.
        if (std::strstr(encoder.name, "libvpx")) set("b", "0");
    }
    if (!preset.empty()) {
        if (!HasOption(encoder, "preset"))
            throw OutputError("--preset: the " + std::string(encoder.name) + " encoder has no presets");
        set("preset", preset);
    }
    for (const auto& option : options.encoderOptions) {
        CheckRange(encoder, option.first, option.second,
                   "--encoder-option " + option.first + "=" + option.second);
        set(option.first, option.second);
    }
    return settings;
}

void CheckAllUsed(const AVCodec& encoder, const AVDictionary* left) {
    const AVDictionaryEntry* entry = av_dict_get(left, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (!entry) return;
    throw OutputError("--encoder-option: the " + std::string(encoder.name) + " encoder has no option " +
                      cli::QuoteName(entry->key));
}

}  // namespace media
}  // namespace harnox
