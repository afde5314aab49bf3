// The module's one export: registers the script function Harnox.
#include "core/filter_parameters.h"
#include "core/pixel_type.h"
#include "host/interface.h"
#include "plugin/create_harnox.h"

// The core reads pixel types through its own constants. These asserts stop the build if any of
// them differs from the host header's, which would make the core misread formats.
static_assert(CS_BGR == harnox::pixel::kBGR, "pixel type flags differ from the core's");
static_assert(CS_BGR24 == harnox::pixel::kBGR24, "pixel type differs from the core's");
static_assert(CS_BGR32 == harnox::pixel::kBGR32, "pixel type differs from the core's");
static_assert(CS_YUY2 == harnox::pixel::kYUY2, "pixel type differs from the core's");
static_assert(CS_YV12 == harnox::pixel::kYV12, "pixel type differs from the core's");
static_assert(CS_I420 == harnox::pixel::kI420, "pixel type differs from the core's");
static_assert(CS_YUVA == harnox::pixel::kYUVA, "pixel type flags differ from the core's");
static_assert(CS_BGR48 == harnox::pixel::kBGR48, "pixel type differs from the core's");
static_assert(CS_BGR64 == harnox::pixel::kBGR64, "pixel type differs from the core's");
static_assert(VideoInfo::CS_Sample_Bits_Mask == harnox::pixel::kSampleBitsMask &&
                  VideoInfo::CS_Sample_Bits_One_Fewer == harnox::pixel::kOneBitFewer,
              "sample bits differ from the core's");
static_assert(VideoInfo::CS_GENERIC_Y == harnox::pixel::kGreyFamily &&
                  VideoInfo::CS_GENERIC_RGBP == harnox::pixel::kPlanarRGBFamily &&
                  VideoInfo::CS_GENERIC_RGBAP == harnox::pixel::kPlanarRGBAFamily,
              "pixel type families differ from the core's");
static_assert(VideoInfo::CS_Shift_Sub_Width == harnox::pixel::kSubWidthShift &&
                  VideoInfo::CS_Shift_Sub_Height == harnox::pixel::kSubHeightShift,
              "subsampling fields differ from the core's");

// The entry point the host looks up by name. Default visibility keeps it exported even when the
// module hides its other symbols.
extern "C" __attribute__((visibility("default"))) const char* AvisynthPluginInit2(
    IScriptEnvironment* env) {
    // Constant data of the module, so a host may keep the pointer.
    static constexpr harnox::ParameterString kParameters = harnox::MakeParameterString();
    // The parameter signature is built from the parameter table at compile time. The host calls
    // CreateHarnox with the parsed arguments and null user data.
    env->AddFunction("Harnox", kParameters.text, CreateHarnox, nullptr);
    // The returned string is a literal, so it outlives the call.
    return "Harnox  Plugin";
}
