/*
 * Builds one worker's filter chain: FilterInput gives the source itself or its SeparatedFields,
 * and MakeFilterChain calls the named function over that input, checks the clip it returns, and
 * weaves fields back into frames.
 */
#include "cli/pipeline/filter_chain.h"

#include "cli/pipeline/field_clips.h"

namespace harnox {
namespace cli {

PClip FilterInput(const PClip& source, bool fields) {
    return fields ? PClip(new SeparatedFields(source)) : source;
}

PClip MakeFilterChain(host::ScriptEnvironment& env, const char* function, const PClip& input,
                      bool fields, const VideoInfo& frames,
                      const std::vector<std::pair<std::string, std::string>>& arguments) {
    const VideoInfo& expected = input->GetVideoInfo();
    PClip filter = env.InvokeWithText(function, {AVSValue(input)}, arguments).AsClip();
    if (!filter) throw FilterChainError(std::string(function) + " gave no clip");
    const VideoInfo& vi = filter->GetVideoInfo();
    // The check is against the input, not the source, so over fields the filter must keep the
    // field's half height.
    if (vi.width != expected.width || vi.height != expected.height ||
        vi.pixel_type != expected.pixel_type) {
        throw FilterChainError(std::string(function) + " gave a clip of another size or format");
    }
    return fields ? PClip(new WovenFields(filter, frames)) : filter;
}

}  // namespace cli
}  // namespace harnox
