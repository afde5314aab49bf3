#include "cli/pipeline/pipeline.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "cli/pipeline/host_frames.h"
#include "host/errors.h"

namespace harnox {
namespace cli {
namespace {

constexpr std::int64_t kNoFault = std::numeric_limits<std::int64_t>::max();

// A pipe whose read end turns readable once Cancel runs; a reader blocked
// on its input wakes up through it.
class CancelSignal {
public:
    CancelSignal() {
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

// Each worker takes its turn at the input for a frame (its header, and its
// bytes from a pipe), completes the frame outside the turn (reading a
// regular file's samples by position, and any conversion the format needs)
// and filters it at once: the samples are still in that core's caches when
// the filter reads them, and reading costs no thread handoff. It then stages
// the result as the stream's bytes and, when every frame before it is out,
// writes it itself. Reads and writes never overlap, so frames keep stream
// order.
class Pipeline {
public:
    // One frame in each worker and one more that waits for its turn at the
    // output: the fewer frame buffers take turns, the more of them stay in
    // the caches.
    explicit Pipeline(PipelineWiring& wiring)
        : wiring_(wiring),
          capacity_(static_cast<std::int64_t>(wiring.filters.size()) + 1),
          slots_(static_cast<std::size_t>(capacity_)) {}

    PipelineResult Run() {
        // Each worker's staging for the conversions, made before any thread
        // starts: a clip whose staging does not fit ends here.
        const std::size_t workerCount = wiring_.filters.size();
        std::vector<ByteBuffer> readStaging = std::move(wiring_.readStaging);
        std::vector<ByteBuffer> writeStaging;
        try {
            while (readStaging.size() < workerCount)
                readStaging.emplace_back(wiring_.reader.StagingBytes());
            while (writeStaging.size() < workerCount)
                writeStaging.emplace_back(wiring_.writer.StagingBytes());
        } catch (const std::bad_alloc&) {
            PipelineResult result;
            result.faults.push_back({PipelineFault::Kind::Input, 0,
                                     "out of memory for the frames in flight"});
            return result;
        }
        wiring_.input.SetCancel(cancel_.ReadEnd());
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < workerCount; ++i) {
            workers.emplace_back([this, i, &readStaging, &writeStaging] {
                Work(wiring_.filters[i], readStaging[i].data(), writeStaging[i].data());
            });
        }
        std::thread watcher;
        if (wiring_.stopFd >= 0) watcher = std::thread([this] { WatchForStop(); });
        {
            // Every frame below the end or the first fault is written (or
            // its write failed) once written_ reaches it.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] {
                return (inputEnded_ && written_ >= framesRead_) ||
                       (fault_.frame != kNoFault && written_ >= fault_.frame);
            });
            stopping_ = true;
        }
        cancel_.Cancel();
        changed_.notify_all();
        for (std::thread& worker : workers) worker.join();
        if (watcher.joinable()) watcher.join();
        wiring_.input.SetCancel(-1);

        PipelineResult result;
        result.framesWritten = written_;
        result.stopped = stopRequested_;
        if (fault_.frame != kNoFault) result.faults.push_back(fault_);
        if (fault_.frame != kNoFault && fault_.kind == PipelineFault::Kind::Output) {
            // The frame the output stopped in; the ones before it are whole.
            result.framesWritten = fault_.frame;
            try {
                wiring_.writer.Finish();
            } catch (const IoError&) {
                // The output failed already; that fault is the one to report.
            }
        } else {
            try {
                wiring_.writer.Finish();
                wiring_.output.Flush();
            } catch (const IoError& error) {
                result.framesWritten = FirstUndelivered(written_);
                result.faults.push_back(
                    {PipelineFault::Kind::Output, result.framesWritten, error.what()});
            }
        }
        return result;
    }

private:
    // Waits for the stop descriptor, or for the end of the run (the cancel
    // pipe turns readable then too).
    void WatchForStop() {
        pollfd fds[2] = {{wiring_.stopFd, POLLIN, 0}, {cancel_.ReadEnd(), POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR) return;
        }
        if (fds[0].revents == 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
        // A worker that holds the input's turn still ends the input itself:
        // with the frame it read whole, or cancelled inside one.
        if (!reading_) inputEnded_ = true;
        cancel_.Cancel();
        changed_.notify_all();
    }

    // Keeps the fault of the lowest frame: every frame below it can still be
    // finished and written.
    void RecordFault(PipelineFault::Kind kind, std::int64_t frame, std::string message) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (frame < fault_.frame) fault_ = {kind, frame, std::move(message)};
        changed_.notify_all();
    }

    bool InputOver() const {
        return stopping_ || stopRequested_ || inputEnded_ || fault_.frame != kNoFault;
    }

    void EndInput(std::int64_t framesRead) {
        std::lock_guard<std::mutex> lock(mutex_);
        inputEnded_ = true;
        reading_ = false;
        framesRead_ = framesRead;
        changed_.notify_all();
    }

    // Runs a step of reading frame n: true if it did not throw. A fault
    // is recorded at n; a cancelled read is no fault.
    template <typename Step>
    bool InputStep(std::int64_t n, const Step& step) {
        try {
            step();
            return true;
        } catch (const StreamFault& fault) {
            RecordFault(PipelineFault::Kind::Input, n, fault.what());
        } catch (const ReadCancelled&) {
        } catch (const IoError& error) {
            RecordFault(PipelineFault::Kind::Input, n, FrameLabel(n) + ": " + error.what());
        } catch (const AvisynthError& error) {
            RecordFault(PipelineFault::Kind::Input, n, FrameLabel(n) + ": " + error.msg);
        } catch (const std::exception& error) {
            RecordFault(PipelineFault::Kind::Input, n, FrameLabel(n) + ": " + error.what());
        }
        return false;
    }

    // Takes frame n, which this thread holds the input's turn for, into a
    // pooled frame and its slot. Null when the input ended (cleanly,
    // cancelled or with a fault), which also ends the turn for good.
    PVideoFrame Take(std::int64_t n, std::uint8_t* staging) {
        if (n == INT_MAX) {
            RecordFault(PipelineFault::Kind::Input, n,
                        "the stream has more frames than a clip can hold");
            EndInput(n);
            return PVideoFrame();
        }
        PVideoFrame frame;
        bool got = false;
        InputStep(n, [&] {
            frame = wiring_.env.NewVideoFrame(wiring_.vi);
            ReadSlot& slot = SlotOf(n);
            slot.frame = WritableMemory(frame, wiring_.format);
            slot.staging = staging;
            slot.properties.Reset();
            got = wiring_.reader.Take(slot);
        });
        if (got) return frame;
        EndInput(n);
        return PVideoFrame();
    }

    // A worker, with its own room for the conversions on each side of the
    // filter.
    void Work(const PClip& filter, std::uint8_t* readStaging, std::uint8_t* writeStaging) {
        for (;;) {
            std::int64_t n;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] {
                    return InputOver() || (!reading_ && inFlight_ < capacity_);
                });
                if (InputOver()) return;
                reading_ = true;
                n = framesRead_;
            }
            PVideoFrame frame = Take(n, readStaging);
            if (!frame) return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                reading_ = false;
                framesRead_ = n + 1;
                if (stopRequested_) inputEnded_ = true;
                ++inFlight_;
                changed_.notify_all();
            }
            if (!InputStep(n, [&] { wiring_.reader.Complete(SlotOf(n)); })) {
                Drop();
                continue;
            }
            wiring_.source.Place(static_cast<int>(n), frame);
            frame = nullptr;
            PVideoFrame result = Filter(filter, n);
            if (result) {
                Write(n, result, writeStaging);
            } else {
                Drop();
            }
        }
    }

    // Null after a fault at n or before it.
    PVideoFrame Filter(const PClip& filter, std::int64_t n) {
        bool afterFault;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            afterFault = n >= fault_.frame;
        }
        PVideoFrame result;
        if (!afterFault) {
            try {
                result = filter->GetFrame(static_cast<int>(n), &wiring_.env);
                if (!result) wiring_.env.ThrowError("harnox: the filter gave no frame");
            } catch (const host::RuntimeError& error) {
                // The runtime names no one; the module's own messages stay as
                // they are.
                RecordFault(PipelineFault::Kind::Filter, n, std::string("harnox: ") + error.msg);
            } catch (const AvisynthError& error) {
                RecordFault(PipelineFault::Kind::Filter, n, error.msg);
            } catch (const std::exception& error) {
                RecordFault(PipelineFault::Kind::Filter, n, std::string("harnox: ") + error.what());
            }
        }
        wiring_.source.Remove(static_cast<int>(n));
        return result;
    }

    // A frame in flight that will not be written.
    void Drop() {
        std::lock_guard<std::mutex> lock(mutex_);
        --inFlight_;
        changed_.notify_all();
    }

    // Stages frame n for the stream, then waits until the frames before it
    // are out and writes it.
    void Write(std::int64_t n, PVideoFrame& result, std::uint8_t* staging) {
        WriteSlot slot;
        slot.frame = ReadableMemory(result, wiring_.format);
        slot.frame.properties = &SlotOf(n).properties;
        if (result->IsWritable()) slot.writable = WritableMemory(result, wiring_.format);
        slot.staging = staging;
        wiring_.writer.Stage(slot);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return written_ == n || n >= fault_.frame; });
            if (n >= fault_.frame) {
                --inFlight_;
                changed_.notify_all();
                return;
            }
        }
        // The output's turn: the frames before n are written and the ones
        // after it wait for written_ to reach them.
        try {
            wiring_.writer.Emit(slot);
        } catch (const IoError& error) {
            RecordFault(PipelineFault::Kind::Output, FirstUndelivered(n), error.what());
            Drop();
            return;
        }
        PushEnd(n, wiring_.output.Accepted());
        // Also forgets the frames the file holds by now.
        const std::int64_t delivered = FirstUndelivered(n + 1);
        result = nullptr;
        if (wiring_.onWritten)
            wiring_.onWritten(std::min(delivered, wiring_.writer.FramesFinished(n + 1)));
        std::lock_guard<std::mutex> lock(mutex_);
        --inFlight_;
        written_ = n + 1;
        changed_.notify_all();
    }

    // The first frame that the output does not hold whole, given the next
    // frame to write. The writer buffers, so this may lie well before it.
    // Called only in the output's turn (or once every worker is done).
    std::int64_t FirstUndelivered(std::int64_t next) {
        const std::uint64_t delivered = wiring_.output.Delivered();
        while (pendingCount_ > 0 && pendingEnds_[pendingFirst_].end <= delivered) {
            pendingFirst_ = (pendingFirst_ + 1) % pendingEnds_.size();
            --pendingCount_;
        }
        return pendingCount_ == 0 ? next : pendingEnds_[pendingFirst_].frame;
    }

    // A ring of frame ends that grows only while more frames than ever
    // before sit in the output's buffer.
    void PushEnd(std::int64_t frame, std::uint64_t end) {
        if (pendingCount_ == pendingEnds_.size()) {
            std::vector<FrameEnd> larger(pendingEnds_.size() * 2 + 8);
            for (std::size_t i = 0; i < pendingCount_; ++i)
                larger[i] = pendingEnds_[(pendingFirst_ + i) % pendingEnds_.size()];
            pendingEnds_.swap(larger);
            pendingFirst_ = 0;
        }
        pendingEnds_[(pendingFirst_ + pendingCount_) % pendingEnds_.size()] = {frame, end};
        ++pendingCount_;
    }

    // Frame n's slot. The frames in flight are consecutive and at most
    // capacity_ of them, so frame n's slot is free again once frame
    // n - capacity_ is written, and the handoffs under mutex_ order each
    // slot's use.
    ReadSlot& SlotOf(std::int64_t n) { return slots_[static_cast<std::size_t>(n % capacity_)]; }

    struct FrameEnd {
        std::int64_t frame;
        std::uint64_t end;  // output bytes up to and including the frame
    };

    PipelineWiring& wiring_;
    const std::int64_t capacity_;
    // The output turn's own: frames still in the output's buffer.
    std::vector<FrameEnd> pendingEnds_;
    std::size_t pendingFirst_ = 0;
    std::size_t pendingCount_ = 0;
    CancelSignal cancel_;
    std::vector<ReadSlot> slots_;  // one per frame in flight

    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t inFlight_ = 0;    // read and not yet written
    std::int64_t framesRead_ = 0;  // the next frame to read, or all there were
    bool reading_ = false;         // a worker holds the input's turn
    bool inputEnded_ = false;
    bool stopping_ = false;
    bool stopRequested_ = false;  // through wiring_.stopFd
    std::int64_t written_ = 0;
    PipelineFault fault_{PipelineFault::Kind::Input, kNoFault, ""};
};

}  // namespace

PipelineResult RunPipeline(PipelineWiring& wiring) { return Pipeline(wiring).Run(); }

}  // namespace cli
}  // namespace harnox
