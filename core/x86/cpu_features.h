// What the CPU can run, asked afresh on every call: the dispatchers keep no
// answer of their own, so the module holds no state.
#pragma once

namespace harnox::x86 {

inline bool HasSse2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

inline bool HasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

inline bool HasSse41() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1");
}

inline bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// What the line kernel's 512-bit file is built for.
inline bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

}  // namespace harnox::x86
