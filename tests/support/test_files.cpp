/*
 * Gives tests a fresh folder under /tmp, which is removed with its contents on destruction, plus
 * whole-file reads, writes and existence checks.
 */
#include "test_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace harnox {
namespace test {

TempDir::TempDir() {
    char pattern[] = "/tmp/harnox-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern holds the created path afterwards.
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    if (std::system(("rm -rf '" + path_ + "'").c_str()) != 0) {
        // A leftover folder in /tmp harms no later test.
    }
}

void WriteFile(const std::string& path, const std::string& data) {
    // A path that cannot be opened writes nothing and reports no error.
    std::ofstream(path, std::ios::binary) << data;
}

std::string ReadFile(const std::string& path) {
    // A missing file reads as an empty string, the same as an empty file.
    std::ifstream file(path, std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    return data.str();
}

bool Exists(const std::string& path) {
    struct stat status;
    // Any successful stat counts, folders included.
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace test
}  // namespace harnox
