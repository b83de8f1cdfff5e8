#include "marker_search.h"

#include <cstdint>
#include <cstring>

#if !defined(VSDIAG_NO_SSE2) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define VSDIAG_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr std::string_view warning_marker = ": warning:";
constexpr std::string_view error_marker = ": error:";

// marker_at, where the search can have it inline.
inline marker_kind marker_here(const char* p, std::size_t left) {
  if (left >= warning_marker.size()) {
    // Room for either: the third byte says which it can be.
    if (p[2] == 'w')
      return std::memcmp(p, warning_marker.data(), warning_marker.size()) == 0 ? marker_kind::warning
                                                                               : marker_kind::none;
    if (p[2] == 'e')
      return std::memcmp(p, error_marker.data(), error_marker.size()) == 0 ? marker_kind::error
                                                                           : marker_kind::none;
    return marker_kind::none;
  }
  const std::string_view here(p, left);
  if (here.substr(0, error_marker.size()) == error_marker) return marker_kind::error;
  for (const std::string_view marker : {warning_marker, error_marker})
    if (here.size() < marker.size() && marker.compare(0, here.size(), here) == 0)
      return marker_kind::cut_short;
  return marker_kind::none;
}

// The index of the lowest set bit of a mask that is not zero, by de
// Bruijn's multiplication: a handful of portable instructions, where a loop
// over the bits would take one round per bit.
unsigned lowest_bit(std::uint64_t mask) {
  static constexpr unsigned char index[64] = {
      0,  1,  48, 2,  57, 49, 28, 3,  61, 58, 50, 42, 38, 29, 17, 4,  62, 55, 59, 36, 53, 51,
      43, 22, 45, 39, 33, 30, 24, 18, 12, 5,  63, 47, 56, 27, 60, 41, 37, 16, 54, 35, 52, 21,
      44, 32, 23, 11, 46, 26, 40, 15, 34, 20, 31, 10, 25, 14, 19, 9,  13, 8,  7,  6};
  return index[((mask & (0 - mask)) * 0x03f79d71b4cb0a89ULL) >> 58];
}

// The index of the highest set bit of a mask that is not zero.
unsigned highest_bit(std::uint32_t mask) {
  unsigned k = 0;
  for (unsigned half = 16; half > 0; half /= 2) {
    if (mask >> half != 0) {
      mask >>= half;
      k += half;
    }
  }
  return k;
}

// The bits of a block's mask for its bytes [lo, hi), hi at most 32.
std::uint32_t bits_between(std::uint32_t mask, std::size_t lo, std::size_t hi) {
  const std::uint32_t below_hi = hi >= 32 ? ~0u : (1u << hi) - 1;
  return mask & below_hi & ~((1u << lo) - 1);
}

// What a round of blocks holds somewhere: a colon followed by a space, a
// line feed.
struct round_flags {
  std::uint64_t pairs;       // bit k: byte k is a colon, byte k + 1 a space
  std::uint32_t line_feeds;  // not zero when there is a line feed
};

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
  static __m128i line_feed(__m128i here) { return _mm_cmpeq_epi8(here, _mm_set1_epi8('\n')); }

  // Bit k is set when p[k] is a colon and p[k + 1] a space, for k < 16.
  static std::uint32_t pairs(const char* p) { return mask_of(colon_space(load(p), p)); }
  // Bit k is set when p[k] is a line feed, for k < 16.
  static std::uint32_t line_feeds(const char* p) { return mask_of(line_feed(load(p))); }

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

// Eight bytes at a time in a 64-bit word, two blocks a round, for any
// compiler: a word is ruled out by arithmetic, and only a word that holds
// what is looked for is gone through byte by byte.
struct word_blocks {
  static constexpr std::size_t width = 8;
  static constexpr std::size_t round = 2 * width;

  static std::uint64_t load(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // Flags, in the high bit of each byte, the bytes of `word` that equal the
  // byte that `pattern` repeats. Exact for every byte, unlike the shorter
  // has-zero trick, whose borrow can flag the byte above a match.
  static std::uint64_t bytes_equal(std::uint64_t word, std::uint64_t pattern) {
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
    const std::uint64_t v = word ^ pattern;
    return ~(((v & low7) + low7) | v | low7);
  }
  static constexpr std::uint64_t colons = 0x3a3a3a3a3a3a3a3aULL;
  static constexpr std::uint64_t spaces = 0x2020202020202020ULL;
  static constexpr std::uint64_t feeds = 0x0a0a0a0a0a0a0a0aULL;
  // Byte k of the word at p + 1 is the byte after byte k of the word at p,
  // in either byte order, so the flags pair up position by position.
  static std::uint64_t colon_space(std::uint64_t here, const char* p) {
    return bytes_equal(here, colons) & bytes_equal(load(p + 1), spaces);
  }

  // Bit k is set when p[k] is a colon and p[k + 1] a space, for k < 8.
  static std::uint32_t pairs(const char* p) {
    if (colon_space(load(p), p) == 0) return 0;
    std::uint32_t mask = 0;
    for (unsigned k = 0; k < width; ++k)
      if (p[k] == ':' && p[k + 1] == ' ') mask |= 1u << k;
    return mask;
  }
  // Bit k is set when p[k] is a line feed, for k < 8.
  static std::uint32_t line_feeds(const char* p) {
    if (bytes_equal(load(p), feeds) == 0) return 0;
    std::uint32_t mask = 0;
    for (unsigned k = 0; k < width; ++k)
      if (p[k] == '\n') mask |= 1u << k;
    return mask;
  }

  // The round at p, which may read p[round].
  static round_flags flags(const char* p) {
    const std::uint64_t a = load(p), b = load(p + width);
    return {pairs(p) | std::uint64_t{pairs(p + width)} << width,
            (bytes_equal(a, feeds) | bytes_equal(b, feeds)) != 0 ? 1u : 0u};
  }
};

// One pass forward over a text from a place on, a round of blocks at a
// time: visits in order every place where a colon is followed by a space,
// and a colon as the last byte, which may begin a marker still to come.
// Where it stops, it knows the last line feed before: a round's line feeds
// are only noted, and looked for exactly in the one round that holds the
// last of them once they are asked for, which is once per stop.
template <class blocks, bool track_lines>
class forward_scan {
 public:
  forward_scan(std::string_view text, std::size_t from)
      : data_(text.data()), size_(text.size()), from_(from), known_line_start_(from) {}

  // Visits places until `visit` returns true for one and returns it, or
  // returns the text's size when it never does.
  template <class visitor>
  std::size_t run(visitor visit) {
    std::size_t i = from_;
    for (; i + blocks::round + 1 <= size_; i += blocks::round) {
      const round_flags f = blocks::flags(data_ + i);
      if (f.pairs != 0 && visit_flags(i, f.pairs, visit)) return stop(i, i, f.line_feeds != 0);
      if constexpr (track_lines) {
        if (f.line_feeds != 0) noted_round_ = i;
      }
    }
    for (; i + blocks::width + 1 <= size_; i += blocks::width)
      if (exact_block(i, i, visit)) return stop(i, i, true);
    if (i + 1 < size_) {
      if (size_ > blocks::width) {
        // The last block that fits, past the places already seen.
        const std::size_t last = size_ - blocks::width - 1;
        if (exact_block(last, i, visit)) return stop(last, i, true);
      } else {
        for (; i + 1 < size_; ++i) {
          if (data_[i] == ':' && data_[i + 1] == ' ' && visit(i)) return stop_at(i, known_line_start());
          if constexpr (track_lines) {
            if (data_[i] == '\n') note_line_start(i + 1);
          }
        }
      }
    }
    if (i < size_) {
      const std::size_t k = size_ - 1;
      if (data_[k] == ':' && visit(k)) return stop_at(k, known_line_start());
      if constexpr (track_lines) {
        if (data_[k] == '\n') note_line_start(size_);
      }
    }
    return stop_at(size_, known_line_start());
  }

  // Just past the last line feed before where run stopped, or the first
  // place when there is none.
  std::size_t line_start() const { return line_start_; }

 private:
  template <class visitor>
  bool visit_flags(std::size_t lo, std::uint64_t mask, visitor& visit) {
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t k = lo + lowest_bit(mask);
      if (visit(k)) {
        found_ = k;
        return true;
      }
    }
    return false;
  }

  // The block at `block` from its byte `lo` on, its line feeds found
  // exactly.
  template <class visitor>
  bool exact_block(std::size_t block, std::size_t lo, visitor& visit) {
    if (visit_flags(lo, blocks::pairs(data_ + block) >> (lo - block), visit)) return true;
    if constexpr (track_lines) {
      const std::uint32_t feeds = bits_between(blocks::line_feeds(data_ + block), lo - block, blocks::width);
      if (feeds != 0) note_line_start(block + highest_bit(feeds) + 1);
    }
    return false;
  }

  void note_line_start(std::size_t start) {
    known_line_start_ = start;
    noted_round_ = none;
  }

  // Just past the last line feed in the blocks from `block` on, among the
  // bytes [lo, end).
  std::size_t last_line_start(std::size_t block, std::size_t lo, std::size_t end) const {
    std::size_t start = none;
    for (std::size_t b = block; b < end; b += blocks::width) {
      const std::size_t from = lo > b ? lo - b : 0;
      const std::size_t to = end - b < blocks::width ? end - b : blocks::width;
      const std::uint32_t feeds = bits_between(blocks::line_feeds(data_ + b), from, to);
      if (feeds != 0) start = b + highest_bit(feeds) + 1;
    }
    return start;
  }

  // The line start known from what was passed before the current block.
  std::size_t known_line_start() const {
    if (noted_round_ != none)
      return last_line_start(noted_round_, noted_round_, noted_round_ + blocks::round);
    return known_line_start_;
  }

  // Stops at found_, in the blocks from `block` on, which were looked at
  // from `lo` on and may hold line feeds.
  std::size_t stop(std::size_t block, std::size_t lo, bool feeds) {
    std::size_t start = none;
    if constexpr (track_lines) {
      if (feeds) start = last_line_start(block, lo, found_);
    }
    return stop_at(found_, start != none ? start : known_line_start());
  }

  std::size_t stop_at(std::size_t place, std::size_t start) {
    line_start_ = start;
    return place;
  }

  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  const char* const data_;
  const std::size_t size_;
  const std::size_t from_;
  std::size_t found_ = 0;
  std::size_t noted_round_ = none;  // the last round seen to hold a line feed, if after known_
  std::size_t known_line_start_;    // just past the last line feed found exactly
  std::size_t line_start_ = 0;
};

template <class blocks>
marker_scan find_marker_in(std::string_view text, std::size_t from) {
  marker_scan scan;
  forward_scan<blocks, true> walk(text, from);
  scan.position = walk.run([&](std::size_t k) {
    const marker_kind m = marker_here(text.data() + k, text.size() - k);
    scan.cut_short = m == marker_kind::cut_short;
    return m != marker_kind::none;
  });
  scan.line_start = walk.line_start();
  return scan;
}

template <class blocks>
line_marker find_line_marker_in(std::string_view line, std::size_t from) {
  // Mostly the message starts with a warning marker, which ends the search.
  if (from < line.size() && marker_here(line.data() + from, line.size() - from) == marker_kind::warning)
    return {marker_kind::warning, from};
  line_marker found;
  forward_scan<blocks, false> walk(line, from);
  walk.run([&](std::size_t k) {
    const marker_kind m = marker_here(line.data() + k, line.size() - k);
    if (m == marker_kind::warning || (m == marker_kind::error && found.kind == marker_kind::none)) {
      found.kind = m;
      found.position = k;
    }
    return m == marker_kind::warning;  // an error marker may yet give way to one
  });
  return found;
}

#ifdef VSDIAG_HAVE_SSE2
using fastest_blocks = sse2_blocks;
#else
using fastest_blocks = word_blocks;
#endif

// Calls `search` with the blocks of `engine`, which the build has.
template <class searcher>
auto with_engine(block_engine engine, searcher search) {
#ifdef VSDIAG_HAVE_SSE2
  if (engine == block_engine::sse2) return search(sse2_blocks{});
#endif
  (void)engine;
  return search(word_blocks{});
}

}  // namespace

marker_kind marker_at(const char* p, std::size_t left) { return marker_here(p, left); }

marker_scan find_marker(std::string_view text, std::size_t from) {
  return find_marker_in<fastest_blocks>(text, from);
}

line_marker find_line_marker(std::string_view line, std::size_t from) {
  return find_line_marker_in<fastest_blocks>(line, from);
}

bool has_block_engine(block_engine engine) {
#ifdef VSDIAG_HAVE_SSE2
  if (engine == block_engine::sse2) return true;
#endif
  return engine == block_engine::words;
}

marker_scan find_marker_with(block_engine engine, std::string_view text, std::size_t from) {
  return with_engine(engine, [&](auto blocks) { return find_marker_in<decltype(blocks)>(text, from); });
}

line_marker find_line_marker_with(block_engine engine, std::string_view line, std::size_t from) {
  return with_engine(engine, [&](auto blocks) { return find_line_marker_in<decltype(blocks)>(line, from); });
}
