// Where the command's output goes. A regular file, or a name that does not
// exist yet, is written as a temporary file beside it and renamed over it
// only when the run made something, so a run that fails leaves whatever the
// name held before. Devices, FIFOs and standard output are written in place:
// nothing but a regular file the run created is ever renamed or removed. A
// file in a directory the user may not write is written in place too.
#pragma once

#include <sys/stat.h>

#include <string>

namespace harnox {
namespace cli {

class OutputFile {
public:
    // path "-" is standard output. A symbolic link is followed: the file it
    // names is the one replaced, and the link stays. Throws std::system_error
    // when the temporary file cannot be made.
    explicit OutputFile(const std::string& path);
    // Removes the temporary file unless Commit put it in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether the output is written where it is, not through a temporary file.
    bool InPlace() const { return temporary_.empty(); }
    // The name to write: the temporary file, or the path itself in place.
    const std::string& WritePath() const { return InPlace() ? path_ : temporary_; }
    // Descriptor open for writing: the temporary file, standard output, or
    // (after OpenInPlace) the path itself; -1 otherwise.
    int Fd() const { return fd_; }
    // Opens an in-place path as any output is opened; an errno on failure.
    int OpenInPlace();
    // Closes the descriptor (not a standard one) and returns close's errno,
    // which a late write may show only here; 0 when all went well.
    int Close();
    // Renames the temporary file over the path; errno on failure, when the
    // temporary file is gone too.
    int Commit();

private:
    void MakeTemporary(const std::string& target, const struct stat* existing);
    void Remove();

    std::string path_;
    std::string temporary_;  // empty: in place
    int fd_ = -1;
};

}  // namespace cli
}  // namespace harnox
