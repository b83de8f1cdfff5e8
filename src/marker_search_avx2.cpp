// The searches 32 bytes at a time, for x86 processors with AVX2. This file
// alone is compiled for AVX2 (see CMakeLists.txt), and only runs once
// avx2_usable says the processor and the system allow it.
#include "marker_search_impl.h"

#include <immintrin.h>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace {

// Two blocks of 32 bytes a round. A colon followed by a space is looked
// for directly: C++ names are full of colons that a space does not follow,
// and a test for colons alone would stop at each of them.
struct avx2_blocks : block_defaults {
  static constexpr std::size_t width = 32;
  static constexpr std::size_t round = 2 * width;

  static __m256i load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static std::uint32_t mask_of(__m256i flags) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(flags));
  }
  // Byte k is all ones when p[k] is a colon and p[k + 1] a space.
  static __m256i colon_space(const char* p) {
    return _mm256_and_si256(_mm256_cmpeq_epi8(load(p), _mm256_set1_epi8(':')),
                            _mm256_cmpeq_epi8(load(p + 1), _mm256_set1_epi8(' ')));
  }
  static __m256i line_feed(const char* p) { return _mm256_cmpeq_epi8(load(p), _mm256_set1_epi8('\n')); }

  // Bit k is set when p[k] is a colon and p[k + 1] a space, for k < 32.
  static std::uint32_t pairs(const char* p) { return mask_of(colon_space(p)); }
  // Bit k is set when p[k] is c, for k < 32.
  static std::uint32_t bytes(const char* p, char c) {
    return mask_of(_mm256_cmpeq_epi8(load(p), _mm256_set1_epi8(c)));
  }

  // The round at p, which may read p[round].
  static round_flags flags(const char* p) {
    const __m256i a = colon_space(p), b = colon_space(p + width);
    round_flags f{0, mask_of(_mm256_or_si256(line_feed(p), line_feed(p + width))), false};
    const __m256i any = _mm256_or_si256(a, b);
    if (!_mm256_testz_si256(any, any)) f.pairs = mask_of(a) | std::uint64_t{mask_of(b)} << width;
    return f;
  }
  // The same, saying whether the round holds a colon: colons are looked
  // for first, and a round without one needs no second load.
  static round_flags flags_noting_colons(const char* p) {
    const __m256i colon = _mm256_set1_epi8(':');
    const __m256i ca = _mm256_cmpeq_epi8(load(p), colon), cb = _mm256_cmpeq_epi8(load(p + width), colon);
    round_flags f{0, mask_of(_mm256_or_si256(line_feed(p), line_feed(p + width))), false};
    const __m256i colons = _mm256_or_si256(ca, cb);
    if (_mm256_testz_si256(colons, colons)) return f;
    f.colons = true;
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i a = _mm256_and_si256(ca, _mm256_cmpeq_epi8(load(p + 1), space));
    const __m256i b = _mm256_and_si256(cb, _mm256_cmpeq_epi8(load(p + width + 1), space));
    const __m256i any = _mm256_or_si256(a, b);
    if (!_mm256_testz_si256(any, any)) f.pairs = mask_of(a) | std::uint64_t{mask_of(b)} << width;
    return f;
  }
};

// Whether the processor has AVX2 and the system saves its registers.
bool processor_runs_avx2() {
#if defined(_MSC_VER)
  int info[4];
  __cpuid(info, 0);
  if (info[0] < 7) return false;
  __cpuid(info, 1);
  const bool osxsave_and_avx = (info[2] & (1 << 27)) != 0 && (info[2] & (1 << 28)) != 0;
  if (!osxsave_and_avx || (_xgetbv(0) & 6) != 6) return false;  // XMM and YMM state
  __cpuidex(info, 7, 0);
  return (info[1] & (1 << 5)) != 0;
#else
  // GCC's and Clang's runtime check the system's register state as well.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#endif
}

}  // namespace

namespace marker_search_detail {

const search_table avx2_table = table_of<avx2_blocks>();

bool avx2_usable() {
  static const bool usable = processor_runs_avx2();
  return usable;
}

}  // namespace marker_search_detail
