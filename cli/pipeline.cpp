/*
 * Runs decoded frames through the filter clips on several threads. One reader thread reads frames
 * into the source clip, one worker per filter clip takes frame numbers from a shared queue, and
 * the calling thread writes the results in order. All shared state sits under mutex_, and each
 * change is announced on changed_. The number of frames read but not yet written is held to
 * capacity_. A fault at frame n stops reading, and every frame from n on is dropped while lower
 * ones still finish and are written. Run joins all threads, then flushes the output unless the
 * fault was a failed write.
 */
#include "cli/pipeline.h"

#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "cli/host_frames.h"

namespace harnox {
namespace cli {
namespace {

// The sentinel is the largest frame number, so "n >= fault_.frame" stays false for every real
// frame until a fault is recorded.
constexpr std::int64_t kNoFault = std::numeric_limits<std::int64_t>::max();

// A pipe whose read end turns readable once Cancel runs; a reader blocked
// on its input wakes up through it.
class CancelSignal {
public:
    CancelSignal() {
        // If the pipe cannot be made, both ends become -1, and the destructor and Cancel then skip
        // them.
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~CancelSignal() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    int ReadEnd() const { return fds_[0]; }
    void Cancel() {
        if (fds_[1] >= 0 && ::write(fds_[1], "x", 1) < 0) {
            // The pipe holds room for one byte; nothing else can go wrong here.
        }
    }

private:
    int fds_[2];
};

class Pipeline {
public:
    // For example, 4 filters allow 10 frames between reading and writing.
    explicit Pipeline(PipelineStage& stage)
        : stage_(stage), capacity_(2 * static_cast<std::int64_t>(stage.filters.size()) + 2) {}

    PipelineResult Run() {
        // Lets a reader blocked on its input be woken through the pipe; the -1 set after the joins
        // clears it again.
        stage_.input.SetCancel(cancel_.ReadEnd());
        std::thread reader([this] { ReadFrames(); });
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < stage_.filters.size(); ++i)
            workers.emplace_back([this, i] { FilterFrames(stage_.filters[i]); });
        // The writer runs on the calling thread. It returns at the end of the stream, at a fault,
        // or after a failed write.
        WriteFrames();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // stopping_ is set under the lock so that a reader waiting for room sees it, and
            // Cancel wakes one blocked inside a read.
            stopping_ = true;
        }
        cancel_.Cancel();
        changed_.notify_all();
        reader.join();
        // Workers exit only once the queue is empty and the reader is done, so the reader has to
        // finish first.
        for (std::thread& worker : workers) worker.join();
        stage_.input.SetCancel(-1);

        PipelineResult result;
        result.framesWritten = written_;
        if (fault_.frame != kNoFault) result.faults.push_back(fault_);
        // After a failed write the buffer's contents are lost anyway.
        if (fault_.frame == kNoFault || fault_.kind != PipelineFault::Kind::Output) {
            try {
                stage_.output.Flush();
            } catch (const IoError& error) {
                result.faults.push_back({PipelineFault::Kind::Output, written_, error.what()});
            }
        }
        return result;
    }

private:
    // Keeps the fault of the lowest frame: every frame below it can still be
    // finished and written.
    void RecordFault(PipelineFault::Kind kind, std::int64_t frame, std::string message) {
        std::lock_guard<std::mutex> lock(mutex_);
        // For example, a fault at frame 7 followed by one at 5 keeps 5; a later one at 9 is
        // ignored.
        if (frame < fault_.frame) fault_ = {kind, frame, std::move(message)};
        changed_.notify_all();
    }

    void ReadFrames() {
        std::int64_t n = 0;
        for (;; ++n) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Reading waits until there is room, a stop, or any fault.
                changed_.wait(lock, [&] {
                    return stopping_ || fault_.frame != kNoFault || inFlight_ < capacity_;
                });
                if (stopping_ || fault_.frame != kNoFault) break;
            }
            // Frame numbers are passed to the clips as int, so reaching INT_MAX is recorded as a
            // fault before the cast could overflow.
            if (n == INT_MAX) {
                RecordFault(PipelineFault::Kind::Input, n,
                            "the stream has more frames than a clip can hold");
                break;
            }
            bool got = false;
            PVideoFrame frame;
            try {
                frame = stage_.env.NewVideoFrame(stage_.vi);
                got = stage_.reader.ReadFrame(WritableMemory(frame, stage_.format));
            } catch (const StreamFault& fault) {
                RecordFault(PipelineFault::Kind::Input, n, fault.what());
                break;
            } catch (const ReadCancelled&) {
                break;
            } catch (const IoError& error) {
                RecordFault(PipelineFault::Kind::Input, n, FrameLabel(n) + ": " + error.what());
                break;
            } catch (const AvisynthError& error) {
                RecordFault(PipelineFault::Kind::Input, n, FrameLabel(n) + ": " + error.msg);
                break;
            } catch (const std::exception& error) {
                RecordFault(PipelineFault::Kind::Input, n, FrameLabel(n) + ": " + error.what());
                break;
            }
            // false means the end of the stream; the frames already read are still finished.
            if (!got) break;
            stage_.source.Place(static_cast<int>(n), frame);
            // The source clip now holds the frame, and this reference is dropped.
            frame = nullptr;
            std::lock_guard<std::mutex> lock(mutex_);
            // inFlight_ counts frames read but not yet written; only the writer lowers it.
            ++inFlight_;
            jobs_.push_back(n);
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        readerDone_ = true;
        // n is the number of frames placed, and the writer uses it to know where the stream ends.
        framesRead_ = n;
        changed_.notify_all();
    }

    void FilterFrames(const PClip& filter) {
        for (;;) {
            std::int64_t n;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return !jobs_.empty() || readerDone_; });
                // A worker returns only when the queue is empty and the reader is done.
                if (jobs_.empty()) return;
                n = jobs_.front();
                jobs_.pop_front();
                // Frames at or past a fault are not filtered, but their source frame is still
                // removed.
                if (n >= fault_.frame) {
                    lock.unlock();
                    stage_.source.Remove(static_cast<int>(n));
                    continue;
                }
            }
            PVideoFrame result;
            try {
                result = filter->GetFrame(static_cast<int>(n), &stage_.env);
                // A null result is turned into an AvisynthError, so it is handled like any other
                // filter error.
                if (!result) stage_.env.ThrowError("harnox: the filter gave no frame");
            } catch (const AvisynthError& error) {
                stage_.source.Remove(static_cast<int>(n));
                RecordFault(PipelineFault::Kind::Filter, n, error.msg);
                continue;
            } catch (const std::exception& error) {
                stage_.source.Remove(static_cast<int>(n));
                RecordFault(PipelineFault::Kind::Filter, n, std::string("harnox: ") + error.what());
                continue;
            }
            // The source frame is removed once the filter has returned its result.
            stage_.source.Remove(static_cast<int>(n));
            std::lock_guard<std::mutex> lock(mutex_);
            // Results are kept by number, so the writer takes them in order whichever worker
            // finished first.
            done_[n] = result;
            changed_.notify_all();
        }
    }

    void WriteFrames() {
        for (std::int64_t n = 0;; ++n) {
            PVideoFrame frame;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] {
                    // The writer wakes for frame n, for a fault at or below n, or for the end of
                    // the stream past n.
                    return done_.count(n) != 0 || n >= fault_.frame ||
                           (readerDone_ && n >= framesRead_);
                });
                if (n >= fault_.frame || done_.count(n) == 0) return;
                frame = done_[n];
                done_.erase(n);
            }
            try {
                stage_.writer.WriteFrame(ReadableMemory(frame, stage_.format));
            } catch (const IoError& error) {
                RecordFault(PipelineFault::Kind::Output, n, error.what());
                return;
            }
            frame = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --inFlight_;
                // written_ is a count, so after frame 0 it is 1.
                written_ = n + 1;
                changed_.notify_all();
            }
            // The callback runs outside the lock.
            if (stage_.onWritten) stage_.onWritten(n + 1);
        }
    }

    PipelineStage& stage_;
    const std::int64_t capacity_;
    CancelSignal cancel_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::int64_t> jobs_;
    std::map<std::int64_t, PVideoFrame> done_;
    std::int64_t inFlight_ = 0;
    std::int64_t framesRead_ = 0;
    bool readerDone_ = false;
    bool stopping_ = false;
    std::int64_t written_ = 0;
    PipelineFault fault_{PipelineFault::Kind::Input, kNoFault, ""};
};

}  // namespace

PipelineResult RunPipeline(PipelineStage& stage) { return Pipeline(stage).Run(); }

}  // namespace cli
}  // namespace harnox
