// Jumping to a frame of a 1080p H.264 file with a key frame every 250
// frames, as the tuning page does when the user scrubs to a frame it has not
// decoded yet: the time from SeekToFrame to the frame whole in memory.
//
// Names: Seek/<container>/<frame> (frame 249 is the worst case, the last
//        before the second key frame: the whole group is decoded; 250 is the
//        key frame itself; process_cpu_ms counts the decoder's threads too),
//        CountFrames/<container> (a reader opened and its index read, once
//        per file).
// The clip (moving pictures with a little grain, about 6 Mbit/s, B-frames as
// x264 places them) is made with ffmpeg on first use and kept in the build
// tree (HARNOX_SEEK_CLIP_DIR chooses another folder).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli/media/media_reader.h"
#include "stream_test_util.h"

namespace harnox::bench {
namespace {

constexpr int kFrames = 500;

bool Exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The clip in container, made on first use.
std::string Clip(const std::string& container) {
    const char* dir = std::getenv("HARNOX_SEEK_CLIP_DIR");
    const std::string folder = dir ? dir : HARNOX_SEEK_CLIP_DIR;
    ::mkdir(folder.c_str(), 0777);
    const std::string mkv = folder + "/seek1080.mkv";
    const std::string path = folder + "/seek1080." + container;
    if (!Exists(mkv) &&
        !Run({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "testsrc2=size=1920x1080:rate=25,noise=alls=6:allf=t", "-frames:v",
              std::to_string(kFrames), "-c:v", "libx264", "-preset", "veryfast", "-g", "250",
              "-keyint_min", "250", "-sc_threshold", "0", "-pix_fmt", "yuv420p", mkv})) {
        return "";
    }
    if (!Exists(path) &&
        !Run({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", mkv, "-c", "copy", path})) {
        return "";
    }
    return path;
}

// CPU time of all the process's threads.
double ProcessSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class OpenClip {
public:
    explicit OpenClip(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        media::MediaInputOptions options;
        options.fd = fd_;
        reader = std::make_unique<media::FileReader>(options);
    }
    ~OpenClip() {
        reader.reset();
        ::close(fd_);
    }
    std::unique_ptr<media::FileReader> reader;

private:
    int fd_;
};

void Seek(benchmark::State& state, const std::string& container, int frame) {
    const std::string path = Clip(container);
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    OpenClip clip(path);
    if (clip.reader->CountFrames() != kFrames) {
        state.SkipWithError("the clip's frames are not counted exactly");
        return;
    }
    cli::test::TestFrame memory(clip.reader->Info().format, clip.reader->Info().width,
                                clip.reader->Info().height);
    double cpu = 0;
    for (auto _ : state) {
        // Away first, so that nothing of the frame is left in the decoder.
        state.PauseTiming();
        const bool away = clip.reader->SeekToFrame(frame + 100) &&
                          cli::test::ReadWhole(*clip.reader, memory.In());
        const double before = ProcessSeconds();
        state.ResumeTiming();
        const bool found = away && clip.reader->SeekToFrame(frame) &&
                           cli::test::ReadWhole(*clip.reader, memory.In());
        state.PauseTiming();
        cpu += ProcessSeconds() - before;
        state.ResumeTiming();
        if (!found) {
            state.SkipWithError("the jump failed");
            break;
        }
    }
    // The decoder's threads work beside this one: their time too.
    state.counters["process_cpu_ms"] =
        benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

void CountFrames(benchmark::State& state, const std::string& container) {
    const std::string path = Clip(container);
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    for (auto _ : state) {
        OpenClip clip(path);
        benchmark::DoNotOptimize(clip.reader->CountFrames());
    }
}

void Register() {
    for (const char* container : {"mp4", "mkv"}) {
        for (const int frame : {249, 250}) {
            benchmark::RegisterBenchmark(
                ("Seek/" + std::string(container) + "/" + std::to_string(frame)).c_str(),
                [container, frame](benchmark::State& state) { Seek(state, container, frame); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
        }
        benchmark::RegisterBenchmark(("CountFrames/" + std::string(container)).c_str(),
                                     [container](benchmark::State& state) { CountFrames(state, container); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
}

}  // namespace
}  // namespace harnox::bench

int main(int argc, char** argv) {
    harnox::bench::Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
