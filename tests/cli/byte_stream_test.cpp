/*
 * Tests ByteReader and ByteWriter over pipes, temporary files and /dev/full. The cases cover line
 * reads, row reads into padded or bottom-up rows, buffered writes mixed with direct ones, and
 * non-blocking descriptors that answer EAGAIN. A write failure must surface as IoError. Each test
 * checks byte order and counts against a Pattern string built in memory.
 */
#include "cli/streams/byte_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "stream_test_util.h"

namespace harnox {
namespace cli {
namespace {

std::string Pattern(std::size_t bytes) {
    std::string text(bytes, '\0');
    // Each value wraps to a byte. Since 7 is odd, the first 256 bytes hold every byte value,
    // newlines and zeros included, so row reads must not stop at line ends. For example, i = 251
    // gives 1757 + 1 = 1758, which is byte 222.
    for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
    return text;
}

// Reading rows bottom-up from a pipe that delivers odd-sized pieces: every
// byte lands in its row, the rows fill in reverse, and the reader's small
// buffer and its direct reads join without a seam.
TEST(ByteReader, FillsRowsInReverseFromAPipeInPieces) {
    const std::size_t rowBytes = 1000, rows = 300;
    const std::string data = "head\n" + Pattern(rowBytes * rows) + "tail";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread feeder([&] {
        for (std::size_t at = 0; at < data.size();) {
            // Pieces run from 1 to 4093 bytes, so their ends fall at varying offsets within rows
            // and within the reader's buffer.
            std::size_t piece = std::min<std::size_t>(data.size() - at, 1 + at % 4093);
            ssize_t put = ::write(fds[1], data.data() + at, piece);
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::close(fds[1]);
    });
    // A 64-byte buffer is far smaller than a 1000-byte row, so ReadRows must join what is buffered
    // after "head\n" with direct reads.
    ByteReader reader(fds[0], 64);
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line, 100));
    EXPECT_EQ(line, "head");
    const std::ptrdiff_t pitch = rowBytes + 24;
    std::vector<std::uint8_t> memory(pitch * rows, 0xEE);
    // The first row is the last one in memory and the pitch is negative, so row 0 lands at the
    // bottom. Each pitch of 1024 leaves 24 bytes of 0xEE padding that must stay untouched.
    MutableRows target{memory.data() + (rows - 1) * pitch, -pitch, rowBytes, rows};
    EXPECT_EQ(reader.ReadRows(target), rowBytes * rows);
    for (std::size_t r = 0; r < rows; ++r) {
        ASSERT_EQ(std::string(reinterpret_cast<char*>(target.Row(r)), rowBytes),
                  data.substr(5 + r * rowBytes, rowBytes))
            << "row " << r;
        ASSERT_EQ(target.Row(r)[rowBytes], 0xEE);
    }
    // "tail" has no newline: ReadLine returns false at the end of the stream yet still hands over
    // the text it read.
    EXPECT_FALSE(reader.ReadLine(line, 100));
    EXPECT_EQ(line, "tail");
    EXPECT_EQ(reader.Peek(), -1);
    feeder.join();
    ::close(fds[0]);
}

TEST(ByteReader, ReportsShortRowsAndOverlongLines) {
    test::TempFile file("0123456789abcdefghij");
    ByteReader reader(file.Fd(), 4);
    std::string line;
    // With a limit of 6, the line is cut at "012345" and false reports that it was too long.
    // Reading resumes after those six bytes.
    EXPECT_FALSE(reader.ReadLine(line, 6));
    EXPECT_EQ(line, "012345");
    std::vector<std::uint8_t> memory(100);
    // Three rows of 10 bytes ask for 30 bytes, but only 20 - 6 = 14 remain. The call returns 14:
    // one full row and four bytes of the next.
    EXPECT_EQ(reader.ReadRows({memory.data(), 10, 10, 3}), 14u);
    EXPECT_EQ(std::string(memory.begin(), memory.begin() + 10), "6789abcdef");
    EXPECT_EQ(std::string(memory.begin() + 10, memory.begin() + 14), "ghij");
    EXPECT_EQ(reader.Position(), 20u);
}

// Small writes gather in the buffer, large rows go out directly; the order
// of the bytes survives both.
TEST(ByteWriter, KeepsOrderAcrossBufferedAndDirectWrites) {
    test::TempFile file;
    const std::string big = Pattern(5000);
    {
        ByteWriter writer(file.Fd(), 256);
        writer.Write("a");
        writer.WriteRows(
            {reinterpret_cast<const std::uint8_t*>(big.data()) + 4000, -1000, 1000, 5});
        writer.Write("bc");
        std::uint8_t* room = writer.Reserve(3);
        room[0] = 'x', room[1] = 'y', room[2] = 'z';
        writer.Commit(3);
        // A single 10-byte row with pitch 0 is small enough to join the buffer after "xyz".
        writer.WriteRows({reinterpret_cast<const std::uint8_t*>(big.data()), 0, 10, 1});
        writer.Flush();
    }
    std::string reversed;
    for (int r = 4; r >= 0; --r) reversed += big.substr(r * 1000, 1000);
    EXPECT_EQ(file.Contents(), "a" + reversed + "bcxyz" + big.substr(0, 10));
}

// A parent may hand over its pipes in non-blocking mode: a full or empty pipe
// then answers EAGAIN, which means wait, not fail. A slow peer on the other
// end of each pipe makes both sides meet it many times.
TEST(NonBlockingPipes, WaitInsteadOfFailingWhenThePipeIsEmptyOrFull) {
    const std::string data = Pattern(1 << 20);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    // Only the ends the tested code uses become non-blocking: the reading end of in and the
    // writing end of out.
    for (int fd : {in[0], out[1]}) ASSERT_EQ(::fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    std::thread feeder([&] {
        for (std::size_t at = 0; at < data.size(); at += 4096) {
            // Each peer pauses 20 ms every 256 KiB, so the reader finds the pipe empty and the
            // writer finds it full again and again.
            if (at % (256 * 1024) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (::write(in[1], data.data() + at, 4096) != 4096) break;
        }
        ::close(in[1]);
    });
    std::string drained;
    std::thread drain([&] {
        char piece[4096];
        for (;;) {
            if (drained.size() % (256 * 1024) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ssize_t got = ::read(out[0], piece, sizeof piece);
            if (got <= 0) break;
            drained.append(piece, static_cast<std::size_t>(got));
        }
    });
    {
        ByteReader reader(in[0]);
        ByteWriter writer(out[1], 64 * 1024);
        std::vector<std::uint8_t> rows(data.size());
        std::string line;
        EXPECT_EQ(reader.Get(), static_cast<std::uint8_t>(data[0]));
        // Get took the first byte, so the rows start at offset 1. 1000 rows of 1000 bytes are
        // 1000000 bytes; rows of one byte each then take the remaining 1048576 - 1000001 = 48575.
        EXPECT_EQ(reader.ReadRows({rows.data() + 1, 1000, 1000, 1000}), 1000000u);
        EXPECT_EQ(reader.ReadRows({rows.data() + 1000001, 1, 1, data.size() - 1000001}),
                  data.size() - 1000001);
        EXPECT_EQ(reader.Peek(), -1);
        rows[0] = static_cast<std::uint8_t>(data[0]);
        EXPECT_TRUE(std::string(rows.begin(), rows.end()) == data);
        writer.Write(data.data(), 100);
        writer.WriteRows({rows.data() + 100, 1000, 1000, 1000});
        writer.Write(data.data() + 1000100, data.size() - 1000100);
        writer.Flush();
    }
    ::close(out[1]);
    feeder.join();
    drain.join();
    ::close(in[0]);
    ::close(out[0]);
    EXPECT_TRUE(drained == data);
}

TEST(ByteWriter, AFullDeviceFailsLoudly) {
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    ByteWriter writer(fd, 64);
    writer.Write("small");
    // "small" is still buffered after Write, so the failure shows only at Flush.
    EXPECT_THROW(writer.Flush(), IoError);
    const std::string big = Pattern(1000);
    // 1000 bytes exceed the 64-byte buffer, so Write itself must reach the device and throw.
    EXPECT_THROW(writer.Write(big), IoError);
    ::close(fd);
}

}  // namespace
}  // namespace cli
}  // namespace harnox
