#include "marker_search.h"

#include "marker_search_impl.h"

#if !defined(VSDIAG_NO_SSE2) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define VSDIAG_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace {

#ifdef VSDIAG_HAVE_SSE2
// Sixteen bytes at a time, four blocks a round: a round costs a few loads,
// compares and tests for its colons and line feeds, and only one that
// holds a colon is looked at again for a space after it.
struct sse2_blocks {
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
    round_flags f{0, mask_of(feeds)};
    if (mask_of(_mm_or_si128(_mm_or_si128(ca, cb), _mm_or_si128(cc, cd))) != 0) {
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
};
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
    case block_engine::words:
      return &word_table;
  }
  return nullptr;
}

// The fastest table that this processor runs.
const search_table& fastest_table() {
  for (const block_engine e : {block_engine::avx2, block_engine::sse2})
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

line_marker find_line_marker_with(block_engine engine, std::string_view line, std::size_t from) {
  return table_for(engine)->find_line_marker(line.data(), line.size(), from);
}

std::size_t find_line_feed_with(block_engine engine, std::string_view text, std::size_t from) {
  return table_for(engine)->find_line_feed(text.data(), text.size(), from);
}
