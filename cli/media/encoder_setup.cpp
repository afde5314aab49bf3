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

// Default quality of each encoder the command picks by itself, all meaning
// what x264's crf 18 means: about as good as the source to the eye. ProRes
// and ffv1 have fixed quality (ffv1 loses nothing).
struct Quality {
    const char* encoder;
    const char* crf;
    const char* preset;
};

const Quality kQualities[] = {
    {"libx264", "18", "medium"}, {"libx264rgb", "18", "medium"}, {"libx265", "20", "medium"},
    {"libvpx-vp9", "24", ""},    {"libsvtav1", "28", ""},         {"libaom-av1", "26", ""},
    {"librav1e", "", ""},        {"prores_ks", "", ""},           {"ffv1", "", ""},
};

// The encoders of each codec family the input may be in, best first.
struct Family {
    AVCodecID codec;
    const char* encoder;
};

const Family kFamilies[] = {
    {AV_CODEC_ID_H264, "libx264"},     {AV_CODEC_ID_HEVC, "libx265"},
    {AV_CODEC_ID_VP9, "libvpx-vp9"},   {AV_CODEC_ID_AV1, "libsvtav1"},
    {AV_CODEC_ID_AV1, "libaom-av1"},   {AV_CODEC_ID_AV1, "librav1e"},
    {AV_CODEC_ID_PRORES, "prores_ks"}, {AV_CODEC_ID_FFV1, "ffv1"},
};

// Encoders that keep what libx264 cannot: 12 bits and more, RGB, alpha.
const char* const kKeepers[] = {"libx265", "ffv1"};

// Containers named when none of the chosen one's encoders keeps the clip.
const char* const kContainers[] = {"matroska", "mp4", "mov", "nut"};

const Quality* QualityOf(const AVCodec& encoder) {
    for (const Quality& q : kQualities)
        if (std::strcmp(q.encoder, encoder.name) == 0) return &q;
    return nullptr;
}

// The encoder named, if it is here, its container holds it and it keeps the clip.
const AVCodec* Keeping(const char* name, const AVOutputFormat& container, const ClipFormat& clip) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    // Only a container that says no is passed over, as the writer does.
    if (!encoder || avformat_query_codec(&container, encoder->id, kCompliance) == 0) return nullptr;
    return FirstTaken(*encoder, clip.host, clip.alpha, clip.preferred) == AV_PIX_FMT_NONE ? nullptr : encoder;
}

std::string ClipName(const ClipFormat& clip) {
    std::string name = cli::FormatName(clip.host);
    if (clip.host == cli::PixelFormat::RGB32 && clip.alpha) name += " with alpha";
    return name;
}

// "libx265 (matroska, mp4), ffv1 (matroska, nut)": who keeps the clip, where.
std::string KeepersElsewhere(const ClipFormat& clip) {
    std::string list;
    for (const char* name : kKeepers) {
        std::string held;
        for (const char* containerName : kContainers) {
            const AVOutputFormat* container = av_guess_format(containerName, nullptr, nullptr);
            if (container && Keeping(name, *container, clip))
                held += (held.empty() ? "" : ", ") + std::string(containerName);
        }
        if (!held.empty()) list += (list.empty() ? "" : ", ") + std::string(name) + " (" + held + ")";
    }
    return list;
}

const AVCodec& DefaultEncoder(const AVOutputFormat& container, const ClipFormat& clip, bool quiet) {
    // The note says which encoder the command chose and why.
    auto chosen = [quiet](const AVCodec& encoder, const std::string& why) -> const AVCodec& {
        if (!quiet) std::fprintf(stderr, "harnox: encoding with %s%s\n", encoder.name, why.c_str());
        return encoder;
    };
    for (const Family& family : kFamilies) {
        if (family.codec != clip.codec) continue;
        if (const AVCodec* encoder = Keeping(family.encoder, container, clip)) {
            return chosen(*encoder, std::string(", the input's codec (") + avcodec_get_name(clip.codec) + ")");
        }
    }
    const char* usual = std::strstr(container.name, "webm") ? "libvpx-vp9" : "libx264";
    if (const AVCodec* encoder = Keeping(usual, container, clip)) {
        return chosen(*encoder, "");
    }
    for (const char* name : kKeepers) {
        if (const AVCodec* encoder = Keeping(name, container, clip)) {
            return chosen(*encoder, ", which keeps the clip's " + ClipName(clip) + " (" + usual + " does not)");
        }
    }
    const std::string elsewhere = KeepersElsewhere(clip);
    throw OutputError("no encoder here keeps the clip's " + ClipName(clip) + " in the " + container.name +
                      " container" + (elsewhere.empty() ? ", nor in any other container"
                                                          : "; encoders and containers that do: " + elsewhere));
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

const AVCodec& FindEncoder(const MediaOutputOptions& options, const AVOutputFormat& container,
                           const ClipFormat& clip) {
    if (options.encoder.empty()) return DefaultEncoder(container, clip, options.quiet);
    const std::string& name = options.encoder;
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
    const Quality* quality = QualityOf(encoder);
    const std::string crf = !options.crf.empty() ? options.crf : quality ? quality->crf : "";
    const std::string preset = !options.preset.empty() ? options.preset : quality ? quality->preset : "";
    if (!crf.empty()) {
        if (!HasOption(encoder, "crf"))
            throw OutputError("--crf: the " + std::string(encoder.name) + " encoder has no crf setting");
        CheckRange(encoder, "crf", crf, "--crf " + crf);
        set("crf", crf);
        // libvpx takes crf as a quality cap unless the bit rate is left open.
        if (std::strstr(encoder.name, "libvpx") || std::strstr(encoder.name, "libaom")) set("b", "0");
    }
    if (!preset.empty()) {
        if (!HasOption(encoder, "preset"))
            throw OutputError("--preset: the " + std::string(encoder.name) + " encoder has no presets");
        set("preset", preset);
    }
    // x265 logs each run's settings and statistics to stderr itself.
    if (std::strcmp(encoder.name, "libx265") == 0) set("x265-params", "log-level=error");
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
