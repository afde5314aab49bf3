// Takes typed values off the front of a fuzzer's input, returning zeros when
// the input runs out, so that every input decodes to something valid.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harnox::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return size_ ? (--size_, *data_++) : 0; }
    // A value in [lo, hi].
    int Range(int lo, int hi) {
        const unsigned span = static_cast<unsigned>(hi - lo) + 1;
        const unsigned raw = static_cast<unsigned>(Byte()) << 8 | Byte();
        return lo + static_cast<int>(raw % span);
    }
    const std::uint8_t* rest() const { return data_; }
    std::size_t restSize() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace harnox::fuzz
