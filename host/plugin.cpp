#include "host/plugin.h"

#include <dlfcn.h>

#include <utility>

namespace harnox {
namespace host {
namespace {

using InitFunction = const char* (*)(IScriptEnvironment*);

std::string LastDlError() {
    const char* error = dlerror();
    return error ? error : "unknown error";
}

}  // namespace

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, ScriptEnvironment& env) {
    // dlopen looks a name without a slash up in the library path, where another
    // module of that name may sit; a plugin path is a file path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw LoadError("cannot load plugin " + path + ": " + LastDlError());

    dlerror();
    void* symbol = dlsym(handle, "AvisynthPluginInit2");
    if (!symbol) {
        const std::string error = LastDlError();
        dlclose(handle);
        throw LoadError("plugin " + path + " has no AvisynthPluginInit2: " + error);
    }
    const auto init = reinterpret_cast<InitFunction>(symbol);
    std::string description;
    try {
        const char* text = init(&env);
        description = text ? text : "";
    } catch (const AvisynthError& e) {
        dlclose(handle);
        throw LoadError("plugin " + path + " failed to initialise: " + e.msg);
    } catch (...) {
        dlclose(handle);
        throw;
    }
    return std::unique_ptr<Plugin>(new Plugin(handle, path, std::move(description)));
}

Plugin::Plugin(void* handle, std::string path, std::string description)
    : handle_(handle), path_(std::move(path)), description_(std::move(description)) {}

Plugin::~Plugin() { dlclose(handle_); }

}  // namespace host
}  // namespace harnox
