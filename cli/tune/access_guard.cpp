/*
 * Makes the random key the tuning server prints and decides whether a request may be answered.
 * AccessGuard keeps the key, the lowercased ADDR:PORT the server is reached by, and localhost:PORT
 * when the listen address is a loopback one; Admits checks a request's Host header and key against
 * them.
 */
#include "cli/tune/access_guard.h"

#include "cli/tune/tune_interface.h"

#include <sys/random.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace harnox {
namespace tune {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Compares every byte whatever the first difference, so that the time an
// answer takes says nothing of how much of a guessed key was right.
bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

std::string MakeKey() {
    std::uint8_t bytes[16];
    std::size_t got = 0;
    // getrandom may hand back fewer bytes than asked, so the loop reads until all 16 are filled; a
    // failure throws rather than leaving part of the key unset.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) throw std::runtime_error("cannot read random bytes for the page's key");
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string key;
    // Each byte becomes two lowercase hex digits, high half first: 0xa7 gives a7, so 16 bytes make
    // 32 digits.
    for (const std::uint8_t b : bytes) {
        key += digits[b >> 4];
        key += digits[b & 15];
    }
    return key;
}

std::string UrlHost(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

AccessGuard::AccessGuard(std::string key, const std::string& listen, int port)
    : key_(std::move(key)),
      host_(Lower(UrlHost(listen)) + ":" + std::to_string(port)),
      localhost_(IsLoopback(listen) ? "localhost:" + std::to_string(port) : std::string()) {}

bool AccessGuard::Admits(const std::string& key, const std::string& host) const {
    const std::string named = Lower(host);
    const bool addressed = named == host_ || (!localhost_.empty() && named == localhost_);
    return addressed && SameKey(key, key_);
}

}  // namespace tune
}  // namespace harnox
