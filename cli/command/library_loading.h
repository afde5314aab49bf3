// The command's own libraries that load on first need (the media library,
// the tuning server): found beside the command, opened once and kept for the
// life of the process, and reached through one C entry point that hands out
// an object of the interface version the command was built with.
#pragma once

#include <stdexcept>
#include <string>

namespace harnox {
namespace cli {

class LibraryLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Calls the entry point (of type Interface* (*)(int)) of the library at path
// with version. noun names the library in messages ("media library"); an
// empty path means it was not found beside the command. Throws
// LibraryLoadError naming the library.
template <typename Interface>
Interface& LoadOwnLibrary(const std::string& path, const char* noun, const char* entry, int version);

// The untyped steps: the entry point's address (null if missing), and the
// message for a library whose entry point hands out nothing.
void* FindEntryPoint(const std::string& path, const char* noun, const char* entry);
[[noreturn]] void RefuseLibrary(const std::string& path, const char* noun, const char* entry,
                                int version);

template <typename Interface>
Interface& LoadOwnLibrary(const std::string& path, const char* noun, const char* entry, int version) {
    using EntryPoint = Interface* (*)(int);
    auto call = reinterpret_cast<EntryPoint>(FindEntryPoint(path, noun, entry));
    Interface* library = call ? call(version) : nullptr;
    if (!library) RefuseLibrary(path, noun, entry, version);
    return *library;
}

}  // namespace cli
}  // namespace harnox
