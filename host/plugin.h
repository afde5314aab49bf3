// Loading a plugin module and running its initialisation.
#pragma once

#include <memory>
#include <string>

#include "host/script_environment.h"

namespace harnox {
namespace host {

// An open module. The destructor closes it, so every clip the module made
// must be released, and none of its registered functions called again,
// before the Plugin goes.
class Plugin {
public:
    // Opens the module, calls its AvisynthPluginInit2 with env and keeps the
    // text it returns. Throws LoadError naming the path and the cause.
    static std::unique_ptr<Plugin> Load(const std::string& path, ScriptEnvironment& env);

    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& Description() const { return description_; }
    const std::string& Path() const { return path_; }

private:
    Plugin(void* handle, std::string path, std::string description);

    void* handle_;
    std::string path_;
    std::string description_;
};

}  // namespace host
}  // namespace harnox
