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

// The index of the highest set bit of a mask that is not zero: with every
// bit below it set, it is the one bit that differs from the next.
unsigned highest_bit(std::uint64_t mask) {
  mask |= mask >> 1;
  mask |= mask >> 2;
  mask |= mask >> 4;
  mask |= mask >> 8;
  mask |= mask >> 16;
  mask |= mask >> 32;
  return lowest_bit(mask ^ (mask >> 1));
}

// The bits [lo, hi) of a mask, hi at most 64.
std::uint64_t bits_between(std::uint64_t mask, std::size_t lo, std::size_t hi) {
  const std::uint64_t below_hi = hi >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1;
  return mask & below_hi & ~((std::uint64_t{1} << lo) - 1);
}

// What a round of blocks holds, in spans of at most 64 bytes: where a colon
// is followed by a space, and whether there is a line feed.
struct round_flags {
  std::uint64_t pairs[2];       // bit k of span s: its byte k is a colon, the next a space
  std::uint32_t line_feeds[2];  // not zero when span s holds a line feed
};

#ifdef VSDIAG_HAVE_SSE2
// Sixteen bytes at a time, eight blocks a round: where a round holds no
// colon and no line feed it costs a few loads and compares and two tests,
// and where it holds a colon but no colon followed by a space, one more.
struct sse2_blocks {
  static constexpr std::size_t width = 16;
  static constexpr std::size_t blocks = 8;
  static constexpr std::size_t round = blocks * width;
  static constexpr std::size_t span = 64;

  static __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static std::uint32_t mask_of(__m128i flags) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(flags));
  }

  // Bit k is set when p[k] is a colon and p[k + 1] a space, for k < 16.
  static std::uint32_t pairs(const char* p) {
    return mask_of(_mm_and_si128(_mm_cmpeq_epi8(load(p), _mm_set1_epi8(':')),
                                 _mm_cmpeq_epi8(load(p + 1), _mm_set1_epi8(' '))));
  }
  // Bit k is set when p[k] is a line feed, for k < 16.
  static std::uint32_t line_feeds(const char* p) {
    return mask_of(_mm_cmpeq_epi8(load(p), _mm_set1_epi8('\n')));
  }

  // The round at p, which may read p[round]. Colons alone are looked for
  // first: many rounds have none, and those need no second load.
  static round_flags flags(const char* p) {
    const __m128i colon = _mm_set1_epi8(':'), feed = _mm_set1_epi8('\n'), space = _mm_set1_epi8(' ');
    __m128i colons[blocks];
    __m128i any_colon = _mm_setzero_si128(), feeds[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (std::size_t k = 0; k < blocks; ++k) {
      const __m128i here = load(p + k * width);
      colons[k] = _mm_cmpeq_epi8(here, colon);
      any_colon = _mm_or_si128(any_colon, colons[k]);
      feeds[k / 4] = _mm_or_si128(feeds[k / 4], _mm_cmpeq_epi8(here, feed));
    }
    round_flags f{{0, 0}, {mask_of(feeds[0]), mask_of(feeds[1])}};
    if (mask_of(any_colon) == 0) return f;
    __m128i any_pair = _mm_setzero_si128();
    for (std::size_t k = 0; k < blocks; ++k) {
      colons[k] = _mm_and_si128(colons[k], _mm_cmpeq_epi8(load(p + k * width + 1), space));
      any_pair = _mm_or_si128(any_pair, colons[k]);
    }
    if (mask_of(any_pair) == 0) return f;
    for (std::size_t k = 0; k < blocks; ++k)
      f.pairs[k / 4] |= std::uint64_t{mask_of(colons[k])} << (k % 4) * width;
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
  static constexpr std::size_t span = round;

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
    return {{pairs(p) | std::uint64_t{pairs(p + width)} << width, 0},
            {(bytes_equal(a, feeds) | bytes_equal(b, feeds)) != 0 ? 1u : 0u, 0}};
  }
};

// One pass forward over a text from a place on, a round of blocks at a
// time: visits in order every place where a colon is followed by a space,
// and a colon as the last byte, which may begin a marker still to come.
// Where it stops, it knows the last line feed before: of the spans that
// it passes it only notes the last to hold a line feed, and finds that
// line feed in it once it is asked for, which is once per stop.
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
      if ((f.pairs[0] | f.pairs[1]) != 0 &&
          (visit_flags(i, f.pairs[0], visit) || visit_flags(i + blocks::span, f.pairs[1], visit)))
        return stop_in_round(i, f);
      if constexpr (track_lines) {
        if (f.line_feeds[1] != 0) {
          noted_span_ = i + blocks::span;
        } else if (f.line_feeds[0] != 0) {
          noted_span_ = i;
        }
      }
    }
    for (; i + blocks::width + 1 <= size_; i += blocks::width)
      if (exact_block(i, i, visit)) return stop_in_block(i, i);
    if (i + 1 < size_) {
      if (size_ > blocks::width) {
        // The last block that fits, past the places already seen.
        const std::size_t last = size_ - blocks::width - 1;
        if (exact_block(last, i, visit)) return stop_in_block(last, i);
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
      const std::uint64_t feeds = bits_between(blocks::line_feeds(data_ + block), lo - block, blocks::width);
      if (feeds != 0) note_line_start(block + highest_bit(feeds) + 1);
    }
    return false;
  }

  void note_line_start(std::size_t start) {
    known_line_start_ = start;
    noted_span_ = none;
  }

  // Just past the last line feed among the bytes [lo, end) of the span at
  // `span`, or none.
  std::size_t last_line_start(std::size_t span, std::size_t lo, std::size_t end) const {
    std::uint64_t feeds = 0;
    for (std::size_t b = span; b < end; b += blocks::width)
      feeds |= std::uint64_t{blocks::line_feeds(data_ + b)} << (b - span);
    feeds = bits_between(feeds, lo - span, end - span);
    return feeds != 0 ? span + highest_bit(feeds) + 1 : none;
  }

  // The line start known from the spans and blocks before the current one.
  std::size_t known_line_start() const {
    if (noted_span_ != none) return last_line_start(noted_span_, noted_span_, noted_span_ + blocks::span);
    return known_line_start_;
  }

  // Stops at found_, in the round at `i` that `f` describes.
  std::size_t stop_in_round(std::size_t i, const round_flags& f) {
    if constexpr (track_lines) {
      const std::size_t s = (found_ - i) / blocks::span;
      const std::size_t here = i + s * blocks::span;
      std::size_t start = f.line_feeds[s] != 0 ? last_line_start(here, here, found_) : none;
      if (start == none && s == 1 && f.line_feeds[0] != 0) start = last_line_start(i, i, here);
      if (start != none) return stop_at(found_, start);
    }
    return stop_at(found_, known_line_start());
  }

  // Stops at found_, in the block at `block`, which was looked at from
  // `lo` on.
  std::size_t stop_in_block(std::size_t block, std::size_t lo) {
    std::size_t start = none;
    if constexpr (track_lines) start = last_line_start(block, lo, found_);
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
  std::size_t noted_span_ = none;  // the last span seen to hold a line feed, if after known_
  std::size_t known_line_start_;   // just past the last line feed found exactly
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

}  // namespace

marker_kind marker_at(const char* p, std::size_t left) { return marker_here(p, left); }

marker_scan find_marker(std::string_view text, std::size_t from) {
  return find_marker_in<fastest_blocks>(text, from);
}

line_marker find_line_marker(std::string_view line, std::size_t from) {
  // Mostly the message starts with a warning marker, which ends the search.
  if (from < line.size() && marker_here(line.data() + from, line.size() - from) == marker_kind::warning)
    return {marker_kind::warning, from};
  return find_line_marker_in<fastest_blocks>(line, from);
}

bool has_block_engine(block_engine engine) {
#ifdef VSDIAG_HAVE_SSE2
  if (engine == block_engine::sse2) return true;
#endif
  return engine == block_engine::words;
}

marker_scan find_marker_with(block_engine engine, std::string_view text, std::size_t from) {
#ifdef VSDIAG_HAVE_SSE2
  if (engine == block_engine::sse2) return find_marker_in<sse2_blocks>(text, from);
#endif
  (void)engine;
  return find_marker_in<word_blocks>(text, from);
}

line_marker find_line_marker_with(block_engine engine, std::string_view line, std::size_t from) {
#ifdef VSDIAG_HAVE_SSE2
  if (engine == block_engine::sse2) return find_line_marker_in<sse2_blocks>(line, from);
#endif
  (void)engine;
  return find_line_marker_in<word_blocks>(line, from);
}
