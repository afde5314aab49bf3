// Who may ask the tuning server anything: a request that carries the key
// printed at start, addressed to the address the server listens on. The
// address check keeps out pages of other sites that rebind their own name to
// this machine (the key alone would keep them out too, but they could still
// probe it).
#pragma once

#include <string>

namespace harnox {
namespace tune {

// 32 hex digits from the kernel's random source.
std::string MakeKey();

// What a URL names the server by: the address, an IPv6 one in brackets.
std::string UrlHost(const std::string& address);

class AccessGuard {
public:
    AccessGuard(std::string key, const std::string& listen, int port);
    const std::string& Key() const { return key_; }
    // Whether a request with this key (from the query or the header) and
    // Host header may be answered.
    bool Admits(const std::string& key, const std::string& host) const;

private:
    std::string key_;
    std::string host_;       // ADDR:PORT
    std::string localhost_;  // localhost:PORT on a loopback address, else empty
};

}  // namespace tune
}  // namespace harnox
