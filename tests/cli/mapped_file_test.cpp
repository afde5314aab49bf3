#include "cli/streams/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_files.h"

namespace harnox {
namespace cli {
namespace {

// A file that shrinks under its mapping: a touch past its new end reads
// zeros instead of ending the process, and Present() tells how far the
// bytes are still the file's, also once the file has grown back.
TEST(MappedFileTest, ATouchPastAShortenedFileReadsZerosAndLowersPresent) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    test::TempDir dir;
    test::WriteFile(dir.File("in"), std::string(3 * page + 10, 'x'));
    const int fd = ::open(dir.File("in").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        MappedFile mapped(fd);
        ASSERT_TRUE(mapped.Valid());
        EXPECT_EQ(mapped.Size(), 3 * page + 10);
        EXPECT_EQ(mapped.Present(), 3 * page + 10);
        // Only one mapping is guarded at a time.
        EXPECT_FALSE(MappedFile(fd).Valid());

        ASSERT_EQ(::truncate(dir.File("in").c_str(), static_cast<off_t>(page + 100)), 0);
        EXPECT_EQ(mapped.Present(), page + 100);
        const volatile std::uint8_t* bytes = mapped.Data();
        EXPECT_EQ(bytes[page + 99], 'x');
        EXPECT_EQ(bytes[page + 100], 0);      // past the end, on the last page
        EXPECT_EQ(bytes[2 * page + 7], 0);    // a page the file no longer reaches
        ASSERT_EQ(::truncate(dir.File("in").c_str(), static_cast<off_t>(3 * page + 10)), 0);
        EXPECT_EQ(mapped.Present(), 2 * page);
        EXPECT_EQ(bytes[3 * page + 1], 0);
    }
    // Guarded again once the first is gone.
    EXPECT_TRUE(MappedFile(fd).Valid());
    ::close(fd);
}

TEST(MappedFileTest, IsNotValidForAnEmptyFileOrAPipe) {
    test::TempDir dir;
    test::WriteFile(dir.File("empty"), "");
    const int empty = ::open(dir.File("empty").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(empty, 0);
    EXPECT_FALSE(MappedFile(empty).Valid());
    ::close(empty);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(MappedFile(fds[0]).Valid());
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace cli
}  // namespace harnox
