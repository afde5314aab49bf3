#include "cli/command/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>

#include "cli/command/interrupts.h"

namespace harnox {
namespace cli {
namespace {

constexpr int kOpenFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

// The file a symbolic link leads to, also one not made yet (the link then
// makes it, as an open through it would); the path itself when it is no link.
std::string Resolved(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return at;
        if (char* real = ::realpath(at.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return at;
        std::string next(target, static_cast<std::size_t>(length));
        const std::size_t slash = at.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = at.substr(0, slash + 1) + next;
        at = next;
    }
    return at;
}

// Hidden, and named after its output, so that one left by a killed run is
// recognised: .NAME.harnox-XXXXXX beside NAME.
std::string TemporaryName(const std::string& target, std::mt19937_64& random) {
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    return dir + "." + base + ".harnox-" + suffix;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
    if (path == "-") {
        fd_ = 1;
        return;
    }
    const std::string target = Resolved(path);
    struct stat status;
    if (::stat(target.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) MakeTemporary(target, &status);
    } else if (errno == ENOENT) {
        MakeTemporary(target, nullptr);
    }
    // Anything else (a device, a FIFO, a directory, a name stat refuses) is
    // opened in place, where open tells what is wrong with it.
}

OutputFile::~OutputFile() {
    Close();
    Remove();
}

void OutputFile::MakeTemporary(const std::string& target, const struct stat* existing) {
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(target, random);
        // Made exclusively, with the mode a new file gets (umask applied).
        const int fd = ::open(name.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        // A file in a directory the user may not write is written in place.
        if (fd < 0 && existing && (errno == EACCES || errno == EPERM || errno == EROFS)) return;
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open");
        fd_ = fd;
        temporary_ = name;
        path_ = target;
        RemoveOnSecondInterrupt(temporary_.c_str());
        if (existing) {
            // A file written over keeps its permissions and, where the
            // command may give it, its owner, as with cp or a truncating open.
            if (::geteuid() == 0 && ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
                // Owned by root instead; the permissions still follow.
            }
            ::fchmod(fd, existing->st_mode & 0777);
        }
        return;
    }
    throw std::system_error(EEXIST, std::generic_category(), "cannot open");
}

int OutputFile::OpenInPlace() {
    if (fd_ >= 0) return 0;
    const int fd = ::open(path_.c_str(), kOpenFlags | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return errno;
    fd_ = fd;
    return 0;
}

int OutputFile::Close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd <= 2) return 0;
    return ::close(fd) == 0 ? 0 : errno;
}

int OutputFile::Commit() {
    if (InPlace()) return 0;
    RemoveOnSecondInterrupt(nullptr);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        Remove();
        return error;
    }
    temporary_.clear();
    return 0;
}

void OutputFile::Remove() {
    if (InPlace()) return;
    RemoveOnSecondInterrupt(nullptr);
    ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace cli
}  // namespace harnox
