// A file handed to the command may be anything that looks like a video: the
// command reads that file's own bytes and nothing else, neither the files nor
// the addresses a playlist or manifest in it names.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

// A listening socket on the loopback address, to tell whether anything
// connected to it.
class Listener {
public:
    // The address starts zeroed, so the port is 0 and bind lets the kernel pick a free loopback
    // port, which getsockname reads back below. Non-blocking makes accept in Connected return at
    // once. Close-on-exec keeps this descriptor out of any process the test starts.
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
        // Connections are queued by the kernel up to this backlog, so an attempt made while the
        // command runs is still waiting when Connected is asked afterwards.
        EXPECT_EQ(::listen(fd_, 8), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // The port comes back in network byte order; ntohs turns it into the number written into
        // the manifest.
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int Port() const { return port_; }
    // Takes at most one queued connection. An empty queue gives EAGAIN or EWOULDBLOCK and so
    // false; any other accept error also returns true, so an unexpected failure makes EXPECT_FALSE
    // fail instead of passing.
    bool Connected() const {
        const int connection = ::accept(fd_, nullptr, nullptr);
        if (connection < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        ::close(connection);
        return true;
    }

private:
    int fd_;
    int port_ = 0;
};

// Runs in a folder, so that names relative to it are found there.
class WorkingDirectory {
public:
    // getcwd with a null buffer and size 0 allocates the path, which the destructor releases with
    // free. It is captured before chdir so the destructor can return there.
    explicit WorkingDirectory(const std::string& path) : previous_(::getcwd(nullptr, 0)) {
        EXPECT_EQ(::chdir(path.c_str()), 0);
    }
    ~WorkingDirectory() {
        // A destructor cannot stop the test, so a failed return is only recorded.
        if (::chdir(previous_) != 0) ADD_FAILURE() << "cannot return to " << previous_;
        std::free(previous_);
    }

private:
    char* previous_;
};

// One static period of 0.4 s, which is the length of the 10 frames at 25 frames per second made in
// the test (10 / 25 = 0.4). The only thing that varies is the BaseURL, which is the file or
// address the manifest points to.
std::string DashManifest(const std::string& baseUrl) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
           "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" "
           "mediaPresentationDuration=\"PT0.4S\" minBufferTime=\"PT1S\">\n"
           " <Period>\n  <AdaptationSet mimeType=\"video/mp4\">\n"
           "   <Representation id=\"1\" bandwidth=\"100000\" width=\"320\" height=\"240\">\n"
           "    <BaseURL>" + baseUrl + "</BaseURL>\n"
           "   </Representation>\n  </AdaptationSet>\n </Period>\n</MPD>\n";
}

struct ForeignInput {
    const char* name;
    // The content of upload.mkv, given the folder that holds private.mp4 and
    // the port of a listening socket.
    std::string (*content)(const std::string& folder, int port);
    // The test adds the "harnox: upload.mkv: " prefix and the trailing newline itself.
    const char* message;  // after "harnox: upload.mkv: "
};

class UntrustedInputs : public ::testing::TestWithParam<ForeignInput> {};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ForeignInput& c, std::ostream* os) { *os << c.name; }

// The file to be converted is always named upload.mkv, whatever its content. A refusal that names
// the right kind of file therefore depends on its bytes and not on the extension.
TEST_P(UntrustedInputs, RefusedByNameWithoutReadingWhatTheyName) {
    const ForeignInput& input = GetParam();
    TempDir dir;
    const std::string folder = dir.File(".");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "10", "-c:v",
            "libx264", dir.File("private.mp4")});
    // A copy without re-encoding into a transport stream, which is the segment the HLS case names.
    Ffmpeg({"-i", dir.File("private.mp4"), "-c", "copy", dir.File("private.ts")});
    // Created before upload.mkv is written so its port can go into the address case.
    Listener listener;
    WriteFile(dir.File("upload.mkv"), input.content(folder, listener.Port()));

    // Declared after dir, so it is destroyed first and the test leaves the folder before the
    // folder is removed. While it lives, relative names such as the concatenation list's resolve
    // inside the folder.
    WorkingDirectory inside(folder);
    const ChildResult run = Harnox({"upload.mkv", "out.mkv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("harnox: upload.mkv: ") + input.message + "\n");
    EXPECT_FALSE(Exists(dir.File("out.mkv")));
    // Checked after the command has exited, so any connection it made is already queued.
    EXPECT_FALSE(listener.Connected());
}

// The last lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Media, UntrustedInputs,
    ::testing::Values(
        ForeignInput{"DashWithAPrivateFile",
                     [](const std::string& folder, int) {
                         // A file: URL to the private MP4 in the test folder.
                         return DashManifest("file:" + folder + "/private.mp4");
                     },
                     "is a DASH manifest (dash), which names other files or addresses; harnox "
                     "reads only the bytes it is given"},
        ForeignInput{"DashWithAnAddress",
                     [](const std::string&, int port) {
                         // The loopback address at the listener's port, so any fetch shows up as a
                         // queued connection.
                         return DashManifest("http://127.0.0.1:" + std::to_string(port) +
                                             "/private.mp4");
                     },
                     "is a DASH manifest (dash), which names other files or addresses; harnox "
                     "reads only the bytes it is given"},
        ForeignInput{"ConcatenationList",
                     [](const std::string&, int) {
                         // A relative name, resolved against the working directory set before the
                         // command runs.
                         return std::string("ffconcat version 1.0\nfile private.mp4\n");
                     },
                     "is a concatenation list (concat), which names other files or addresses; "
                     "harnox reads only the bytes it is given"},
        ForeignInput{"HlsPlaylist",
                     [](const std::string& folder, int) {
                         // A single 0.4 s segment that is the private transport stream, reached
                         // through a file: URL.
                         return "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.4,\nfile:" + folder +
                                "/private.ts\n#EXT-X-ENDLIST\n";
                     },
                     "is an HLS playlist (hls), which names other files or addresses; harnox "
                     "reads only the bytes it is given"}),
    [](const ::testing::TestParamInfo<ForeignInput>& info) { return info.param.name; });

}  // namespace
}  // namespace test
}  // namespace harnox
