#include "marker_search.h"

#include "marker_search_impl.h"

#if !defined(VSDIAG_NO_SSE2) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define VSDIAG_HAVE_SSE2 1
#include <emmintrin.h>
#endif

// NEON is part of every AArch64 processor.
#if !defined(VSDIAG_NO_NEON) && (defined(__aarch64__) || defined(_M_ARM64))
#define VSDIAG_HAVE_NEON 1
#include <arm_neon.h>
#endif

namespace {

#ifdef VSDIAG_HAVE_SSE2
// Sixteen bytes at a time, four blocks a round: a round costs a few loads,
// compares and tests for its colons and line feeds, and only one that
// holds a colon is looked at again for a space after it.
struct sse2_blocks : block_defaults {
  static constexpr std::size_t width = 16;
  static constexpr std::size_t round = 4 * width;

  static __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static std::uint32_t mask_of(__m128i flags) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(flags));
  }
  // Byte k is all ones when p[k] is a colon and p[k + 1] a space.
  static __m128i colon_space(__m128i here, const char* p) {
    return _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(':')),
                         _mm_cmpeq_epi8(load(p + 1), _mm_set1_epi8(' ')));
  }

  // Bit k is set when p[k] is a colon and p[k + 1] a space, for k < 16.
  static std::uint32_t pairs(const char* p) { return mask_of(colon_space(load(p), p)); }
  // Bit k is set when p[k] is c, for k < 16.
  static std::uint32_t bytes(const char* p, char c) { return mask_of(_mm_cmpeq_epi8(load(p), _mm_set1_epi8(c))); }

  // The round at p, which may read p[round]. Colons alone are looked for
  // first: many rounds have none, and those need no second load.
  static round_flags flags(const char* p) {
    const __m128i colon = _mm_set1_epi8(':'), feed = _mm_set1_epi8('\n');
    const __m128i a = load(p), b = load(p + width), c = load(p + 2 * width), d = load(p + 3 * width);
    const __m128i ca = _mm_cmpeq_epi8(a, colon), cb = _mm_cmpeq_epi8(b, colon);
    const __m128i cc = _mm_cmpeq_epi8(c, colon), cd = _mm_cmpeq_epi8(d, colon);
    const __m128i feeds = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, feed), _mm_cmpeq_epi8(b, feed)),
                                       _mm_or_si128(_mm_cmpeq_epi8(c, feed), _mm_cmpeq_epi8(d, feed)));
    round_flags f{0, mask_of(feeds), false};
    if (mask_of(_mm_or_si128(_mm_or_si128(ca, cb), _mm_or_si128(cc, cd))) != 0) {
      f.colons = true;
      const __m128i space = _mm_set1_epi8(' ');
      const __m128i pa = _mm_and_si128(ca, _mm_cmpeq_epi8(load(p + 1), space));
      const __m128i pb = _mm_and_si128(cb, _mm_cmpeq_epi8(load(p + width + 1), space));
      const __m128i pc = _mm_and_si128(cc, _mm_cmpeq_epi8(load(p + 2 * width + 1), space));
      const __m128i pd = _mm_and_si128(cd, _mm_cmpeq_epi8(load(p + 3 * width + 1), space));
      if (mask_of(_mm_or_si128(_mm_or_si128(pa, pb), _mm_or_si128(pc, pd))) != 0)
        f.pairs = mask_of(pa) | std::uint64_t{mask_of(pb)} << width | std::uint64_t{mask_of(pc)} << 2 * width |
                  std::uint64_t{mask_of(pd)} << 3 * width;
    }
    return f;
  }
  static round_flags flags_noting_colons(const char* p) { return flags(p); }
};
#endif

#ifdef VSDIAG_HAVE_NEON
// Sixteen bytes at a time, four blocks a round, in the shape of the SSE2
// blocks. NEON has no instruction that gathers a bit from each byte: a
// block's mask is the shift-and-narrow of its 16-bit lanes by four, four
// bits a byte in one 64-bit word, and a round's colons followed by a space,
// when it has any, are summed pairwise into a bit a byte.
struct neon_blocks : block_defaults {
  static constexpr std::size_t width = 16;
  static constexpr std::size_t round = 4 * width;
  using mask = std::uint64_t;
  static constexpr unsigned scale = 4;

  static uint8x16_t load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }
  static uint8x16_t equal(uint8x16_t v, char c) { return vceqq_u8(v, vdupq_n_u8(static_cast<std::uint8_t>(c))); }
  // Bits 4k to 4k + 3 are byte k of `flags`, whose bytes are all ones or zero.
  static std::uint64_t nibbles(uint8x16_t flags) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(flags), 4)), 0);
  }
  // Byte k is all ones when p[k] is a colon and p[k + 1] a space.
  static uint8x16_t colon_space(uint8x16_t colons, const char* p) {
    return vandq_u8(colons, equal(load(p + 1), ' '));
  }
  // Bit 16j + k is byte k of the flags of block j, each byte all ones or zero.
  static std::uint64_t bit_a_byte(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
    static const std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t w = vld1q_u8(weights);
    const uint8x16_t ab = vpaddq_u8(vandq_u8(a, w), vandq_u8(b, w));
    const uint8x16_t cd = vpaddq_u8(vandq_u8(c, w), vandq_u8(d, w));
    const uint8x16_t abcd = vpaddq_u8(ab, cd);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
  }

  // Bit 4k is set when p[k] is a colon and p[k + 1] a space, for k < 16:
  // one bit a byte, so that clearing the lowest goes on to the next byte.
  static std::uint64_t pairs(const char* p) {
    return nibbles(colon_space(equal(load(p), ':'), p)) & 0x1111111111111111ULL;
  }
  // Bits 4k to 4k + 3 are set when p[k] is c, for k < 16.
  static std::uint64_t bytes(const char* p, char c) { return nibbles(equal(load(p), c)); }

  // The round at p, which may read p[round]. Colons alone are looked for
  // first: many rounds have none, and those need no second load.
  static round_flags flags(const char* p) {
    const uint8x16_t a = load(p), b = load(p + width), c = load(p + 2 * width), d = load(p + 3 * width);
    const uint8x16_t ca = equal(a, ':'), cb = equal(b, ':'), cc = equal(c, ':'), cd = equal(d, ':');
    const uint8x16_t feeds =
        vorrq_u8(vorrq_u8(equal(a, '\n'), equal(b, '\n')), vorrq_u8(equal(c, '\n'), equal(d, '\n')));
    round_flags f{0, vmaxvq_u8(feeds), false};
    if (nibbles(vorrq_u8(vorrq_u8(ca, cb), vorrq_u8(cc, cd))) != 0) {
      f.colons = true;
      const uint8x16_t pa = colon_space(ca, p), pb = colon_space(cb, p + width);
      const uint8x16_t pc = colon_space(cc, p + 2 * width), pd = colon_space(cd, p + 3 * width);
      if (nibbles(vorrq_u8(vorrq_u8(pa, pb), vorrq_u8(pc, pd))) != 0) f.pairs = bit_a_byte(pa, pb, pc, pd);
    }
    return f;
  }
  static round_flags flags_noting_colons(const char* p) { return flags(p); }
};
#endif

#ifdef VSDIAG_HAVE_NEON
constexpr search_table neon_table = table_of<neon_blocks>();
#endif
#ifdef VSDIAG_HAVE_SSE2
constexpr search_table sse2_table = table_of<sse2_blocks>();
#endif
constexpr search_table word_table = table_of<word_blocks>();

// The table of `engine`, or null when the build or the processor lacks it.
const search_table* table_for(block_engine engine) {
  switch (engine) {
    case block_engine::avx2:
#ifdef VSDIAG_HAVE_AVX2
      return marker_search_detail::avx2_usable() ? &marker_search_detail::avx2_table : nullptr;
#else
      return nullptr;
#endif
    case block_engine::sse2:
#ifdef VSDIAG_HAVE_SSE2
      return &sse2_table;
#else
      return nullptr;
#endif
    case block_engine::neon:
#ifdef VSDIAG_HAVE_NEON
      return &neon_table;
#else
      return nullptr;
#endif
    case block_engine::words:
      return &word_table;
  }
  return nullptr;
}

// The fastest table that this processor runs.
const search_table& fastest_table() {
  for (const block_engine e : {block_engine::avx2, block_engine::sse2, block_engine::neon})
    if (const search_table* t = table_for(e)) return *t;
  return word_table;
}

// Chosen once, as the program starts.
const search_table& fastest = fastest_table();

}  // namespace

marker_kind marker_at(const char* p, std::size_t left) { return marker_here(p, left); }

marker_scan find_marker(std::string_view text, std::size_t from) {
  return fastest.find_marker(text.data(), text.size(), from);
}

marked_lines find_marked_lines(std::string_view text, std::size_t from, marked_line* lines, std::size_t capacity) {
  return fastest.find_marked_lines(text.data(), text.size(), from, lines, capacity);
}

marked_lines find_marked_lines_noting_colons(std::string_view text, std::size_t from, marked_line* lines,
                                             std::size_t capacity) {
  return fastest.find_marked_lines_noting_colons(text.data(), text.size(), from, lines, capacity);
}

line_marker find_line_marker(std::string_view line, std::size_t from) {
  return fastest.find_line_marker(line.data(), line.size(), from);
}

std::size_t find_line_feed(std::string_view text, std::size_t from) {
  return fastest.find_line_feed(text.data(), text.size(), from);
}

bool has_block_engine(block_engine engine) { return table_for(engine) != nullptr; }

marker_scan find_marker_with(block_engine engine, std::string_view text, std::size_t from) {
  return table_for(engine)->find_marker(text.data(), text.size(), from);
}

marked_lines find_marked_lines_with(block_engine engine, std::string_view text, std::size_t from,
                                    marked_line* lines, std::size_t capacity) {
  return table_for(engine)->find_marked_lines(text.data(), text.size(), from, lines, capacity);
}

marked_lines find_marked_lines_noting_colons_with(block_engine engine, std::string_view text, std::size_t from,
                                                  marked_line* lines, std::size_t capacity) {
  return table_for(engine)->find_marked_lines_noting_colons(text.data(), text.size(), from, lines, capacity);
}

line_marker find_line_marker_with(block_engine engine, std::string_view line, std::size_t from) {
  return table_for(engine)->find_line_marker(line.data(), line.size(), from);
}

std::size_t find_line_feed_with(block_engine engine, std::string_view text, std::size_t from) {
  return table_for(engine)->find_line_feed(text.data(), text.size(), from);
}
