/*
 * Serves the tuning page and its API over HTTP from the library the command loads. Serve binds the
 * listen address, makes a fresh key, installs Routes on an httplib server and runs it on a thread
 * until stopFd turns readable. Every request first meets the key and Host check. The frame, raw
 * and stats routes then parse the frame number, split the query into request words and filter
 * arguments, and ask the FrameService under one mutex. Refusals go out as plain text with status
 * 400, 403, 404 or 500.
 */
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <httplib.h>

#include "cli/tune/access_guard.h"
#include "cli/tune/clip_json.h"
#include "cli/tune/frame_samples.h"
#include "cli/tune/png_writer.h"
#include "cli/tune/screen_image.h"
#include "cli/tune/tune_interface.h"
#include "cli/tune/tune_page.h"

namespace harnox {
namespace tune {
namespace {

// The query's words that are not the filter's arguments.
bool IsRequestWord(const std::string& name) {
    // These words are taken out before the query goes on as filter arguments, so an argument with
    // one of these names never reaches the module.
    return name == "key" || name == "side" || name == "mask";
}

// A frame number: digits only, few enough for 64 bits.
std::optional<std::int64_t> FrameNumber(const std::string& text) {
    // At most 18 digits keep n below 10^18, inside int64's range, so the loop cannot overflow;
    // 0042 reads as 42, while -1, +5, 1e3 and empty text are refused.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

void Refuse(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    response.set_content(why, "text/plain; charset=utf-8");
}

// The routes, their answers drawn from the command's frames one request at
// a time.
class Routes {
public:
    Routes(FrameService& service, const AccessGuard& guard) : service_(service), guard_(guard) {}

    void Install(httplib::Server& server) {
        // Every answer carries no-store, so the browser asks again rather than reusing a frame or
        // stat it kept.
        server.set_default_headers({{"Cache-Control", "no-store"}});
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            // The key comes from the query, which the printed URL carries, or else from the
            // X-Harnox-Key header; the query wins when both are there. Unhandled lets the request
            // go on to its route, so every route, the page included, needs the key.
            const std::string key = request.has_param("key") ? request.get_param_value("key")
                                                             : request.get_header_value("X-Harnox-Key");
            if (guard_.Admits(key, request.get_header_value("Host")))
                return httplib::Server::HandlerResponse::Unhandled;
            Refuse(response, 403, "a request needs the page's key and the address the server listens on");
            return httplib::Server::HandlerResponse::Handled;
        });
        // An exception escaping a route, from the service, drawing or encoding, becomes a 500
        // whose text is the exception's message when it has one.
        server.set_exception_handler([](const httplib::Request&, httplib::Response& response,
                                        std::exception_ptr failure) {
            std::string why = "the request failed";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                why = error.what();
            } catch (...) {
            }
            Refuse(response, 500, why);
        });
        // The page is sent with its byte count, so no terminating null is needed.
        server.Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kTunePage, kTunePageBytes, "text/html; charset=utf-8");
        });
        server.Get("/api/clip", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(ClipJson(service_.Facts()), "application/json");
        });
        // The capture is the text before .png, which FrameNumber then checks; matches[1] holds it.
        server.Get(R"(/api/frame/([^/]*)\.png)", [this](const httplib::Request& request, httplib::Response& response) {
            Picture(request, response);
        });
        server.Get(R"(/api/frame/([^/]*)\.raw)", [this](const httplib::Request& request, httplib::Response& response) {
            Raw(request, response);
        });
        server.Get(R"(/api/stats/([^/]*))", [this](const httplib::Request& request, httplib::Response& response) {
            Stats(request, response);
        });
    }

private:
    // httplib keeps the query words in a multimap sorted by name with repeats kept, so they reach
    // the service in that order.
    static NamedValues Values(const httplib::Request& request) {
        NamedValues values;
        for (const auto& [name, value] : request.params)
            if (!IsRequestWord(name)) values.emplace_back(name, value);
        return values;
    }

    // Frame n before and, when filtered, after: false when the answer is a
    // refusal, which response then holds.
    bool Frames(const httplib::Request& request, httplib::Response& response, bool filtered,
                std::int64_t& n, FramePair& frames) {
        const std::optional<std::int64_t> number = FrameNumber(request.matches[1]);
        if (!number) {
            Refuse(response, 404, "no such frame");
            return false;
        }
        n = *number;
        std::string message;
        // BadValues answers 400 with the module's message and NoFrame 404; the last return false
        // covers an Outcome outside the three.
        switch (service_.Frames(n, Values(request), filtered, frames, message)) {
            case Outcome::Done:
                return true;
            case Outcome::BadValues:
                Refuse(response, 400, message);
                return false;
            case Outcome::NoFrame:
                Refuse(response, 404, "no frame " + std::to_string(n));
                return false;
        }
        return false;
    }

    void Picture(const httplib::Request& request, httplib::Response& response) {
        // side defaults to after and mask to 0, so a bare frame URL shows the filtered frame
        // without the mask.
        const std::string side = request.has_param("side") ? request.get_param_value("side") : "after";
        const std::string mask = request.has_param("mask") ? request.get_param_value("mask") : "0";
        if ((side != "before" && side != "after") || (mask != "0" && mask != "1")) {
            Refuse(response, 400, "side is before or after, and mask 0 or 1");
            return;
        }
        const bool after = side == "after";
        // The lock covers fetching, drawing and encoding, since frames point into memory the
        // service keeps only until its next call, and image_ is reused.
        std::lock_guard<std::mutex> lock(mutex_);
        std::int64_t n;
        FramePair frames;
        if (!Frames(request, response, after, n, frames)) return;
        const ClipFacts& clip = service_.Facts();
        // The mask compares the filtered frame with the frame as read, so it is drawn only on the
        // after side; mask=1 with side=before gives a plain picture.
        DrawFrame(after ? frames.after : frames.before, clip.format, clip.width, clip.height, image_,
                  after && mask == "1" ? &frames.before : nullptr);
        response.set_content(EncodePng(image_), "image/png");
    }

    void Stats(const httplib::Request& request, httplib::Response& response) {
        // Stats always asks for the filtered frame, since the shares compare before with after.
        std::lock_guard<std::mutex> lock(mutex_);
        std::int64_t n;
        FramePair frames;
        if (!Frames(request, response, true, n, frames)) return;
        const ClipFacts& clip = service_.Facts();
        std::vector<std::string> names;
        // Names and shares both come from FilteredChannels for the same format and size, so entry
        // i of each is the same channel.
        for (const ChannelPlace& c : FilteredChannels(clip.format, clip.width, clip.height))
            names.push_back(c.name);
        const std::vector<double> shares =
            ReplacedShares(frames.before, frames.after, clip.format, clip.width, clip.height);
        response.set_content(StatsJson(n, names, shares), "application/json");
    }

    void Raw(const httplib::Request& request, httplib::Response& response) {
        // side may be left out or set to after; any other value is refused.
        if (request.has_param("side") && request.get_param_value("side") != "after") {
            Refuse(response, 400, "the raw frame is the filtered one: side=after");
            return;
        }
        const std::optional<std::int64_t> n = FrameNumber(request.matches[1]);
        if (!n) {
            Refuse(response, 404, "no such frame");
            return;
        }
        // The frame number is checked before the lock, so a malformed one is refused without
        // waiting on a frame in progress.
        std::lock_guard<std::mutex> lock(mutex_);
        std::string bytes, message;
        switch (service_.RawFrame(*n, Values(request), bytes, message)) {
            case Outcome::Done:
                response.set_content(std::move(bytes), "application/octet-stream");
                return;
            case Outcome::BadValues:
                Refuse(response, 400, message);
                return;
            case Outcome::NoFrame:
                Refuse(response, 404, "no frame " + std::to_string(*n));
                return;
        }
    }

    FrameService& service_;
    const AccessGuard& guard_;
    // One frame is read and filtered at a time: the command's frames, the
    // filter chain and the memory they hand out are shared.
    std::mutex mutex_;
    // The picture drawn last; its memory serves the next one.
    RgbImage image_;
};

// Waits until fd turns readable (or fails).
void WaitFor(int fd) {
    // A timeout of -1 waits without limit; EINTR restarts the wait, and any other failure returns
    // as if stopFd were readable, which stops the server.
    pollfd watch{fd, POLLIN, 0};
    while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
    }
}

class Library : public TuneLibrary {
public:
    bool Serve(FrameService& service, const ServerOptions& options, int stopFd,
               const std::function<void(const std::string& url)>& listening,
               std::string& why) override {
        httplib::Server server;
        int port = options.port;
        // errno is cleared so the message adds strerror only when the bind set errno;
        // bind_to_any_port gives a negative port on failure and bind_to_port false, and both end
        // as -1 here.
        errno = 0;
        if (port == 0) {
            port = server.bind_to_any_port(options.listen);
        } else if (!server.bind_to_port(options.listen, port)) {
            port = -1;
        }
        if (port < 0) {
            // The port appears in the message only when one was asked for.
            why = "cannot listen on " + UrlHost(options.listen) +
                  (options.port ? ":" + std::to_string(options.port) : std::string()) +
                  (errno ? std::string(": ") + std::strerror(errno) : std::string());
            return false;
        }
        // Each Serve call makes a new key, so a page opened under an earlier call is refused.
        const AccessGuard guard(MakeKey(), options.listen, port);
        Routes routes(service, guard);
        routes.Install(server);
        // The server, guard and routes live in this call's frame, so the thread must be joined
        // before Serve returns.
        std::thread serving([&server] { server.listen_after_bind(); });
        listening("http://" + UrlHost(options.listen) + ":" + std::to_string(port) + "/?key=" +
                  guard.Key());
        WaitFor(stopFd);
        // stop makes listen_after_bind return, and the join waits for that before guard, routes
        // and server leave scope.
        server.stop();
        serving.join();
        return true;
    }
};

}  // namespace
}  // namespace tune
}  // namespace harnox

extern "C" __attribute__((visibility("default"))) harnox::tune::TuneLibrary* HarnoxTuneLibrary(
    int version) {
    // The one Library is a function-local static, so every matching call gets the same object and
    // its construction happens once; a command built for another interface version gets null.
    static harnox::tune::Library library;
    return version == harnox::tune::kInterfaceVersion ? &library : nullptr;
}
