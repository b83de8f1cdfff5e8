// The marker and line feed searches, written once over a way of taking the
// bytes a block at a time. Included by marker_search.cpp, and by each file
// that compiles them for an instruction set the processor may lack: such a
// file must not share inline functions with the rest of the program, whose
// out-of-line copies the linker could pick for every caller, so everything
// here has internal linkage and works on plain pointers and sizes.
#ifndef VSDIAG_MARKER_SEARCH_IMPL_H_
#define VSDIAG_MARKER_SEARCH_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bits.h"
#include "marker_search.h"

namespace marker_search_detail {

// The searches of one way of taking the blocks.
struct search_table {
  marker_scan (*find_marker)(const char* text, std::size_t size, std::size_t from);
  marked_lines (*find_marked_lines)(const char* text, std::size_t size, std::size_t from, marked_line* lines,
                                    std::size_t capacity);
  marked_lines (*find_marked_lines_noting_colons)(const char* text, std::size_t size, std::size_t from,
                                                  marked_line* lines, std::size_t capacity);
  line_marker (*find_line_marker)(const char* line, std::size_t size, std::size_t from);
  std::size_t (*find_line_feed)(const char* text, std::size_t size, std::size_t from);
};

#ifdef VSDIAG_HAVE_AVX2
// In marker_search_avx2.cpp: 32 bytes at a time, for processors that have
// AVX2, which avx2_usable asks the processor and the system.
extern const search_table avx2_table;
bool avx2_usable();
#endif

}  // namespace marker_search_detail

// A function built into each of its callers, where the compiler would
// weigh it otherwise.
#if defined(_MSC_VER) && !defined(__clang__)
#define VSDIAG_ALWAYS_INLINE __forceinline
#elif defined(__GNUC__) || defined(__clang__)
#define VSDIAG_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VSDIAG_ALWAYS_INLINE inline
#endif

namespace {

using marker_search_detail::search_table;

constexpr char warning_marker[] = ": warning:";
constexpr char error_marker[] = ": error:";
constexpr std::size_t warning_size = sizeof warning_marker - 1;
constexpr std::size_t error_size = sizeof error_marker - 1;
static_assert(warning_size == marker_size(marker_kind::warning) && error_size == marker_size(marker_kind::error));

// Whether the `left` bytes at p are the first bytes of `marker`.
inline bool begins(const char* p, std::size_t left, const char* marker) {
  for (std::size_t k = 0; k < left; ++k)
    if (p[k] != marker[k]) return false;
  return true;
}

// marker_at, where the searches can have it inline.
inline marker_kind marker_here(const char* p, std::size_t left) {
  if (left >= warning_size) {
    // Room for either: the third byte says which it can be.
    if (p[2] == 'w')
      return std::memcmp(p, warning_marker, warning_size) == 0 ? marker_kind::warning : marker_kind::none;
    if (p[2] == 'e')
      return std::memcmp(p, error_marker, error_size) == 0 ? marker_kind::error : marker_kind::none;
    return marker_kind::none;
  }
  if (left >= error_size && std::memcmp(p, error_marker, error_size) == 0) return marker_kind::error;
  // Fewer bytes than a warning marker: they may begin either. Compared a
  // byte at a time, since a call here would cost the searches' loops
  // their vector registers.
  return begins(p, left, warning_marker) || (left < error_size && begins(p, left, error_marker))
             ? marker_kind::cut_short
             : marker_kind::none;
}


// A block's mask has `blocks::scale` bits for each of its bytes, the
// lowest of them at bit scale * k for byte k: one bit where a vector unit
// gathers a bit a byte, four where it gathers a nibble.

// The bits of a block's mask for its bytes [lo, hi), hi at most its width.
template <class blocks>
typename blocks::mask bits_between(typename blocks::mask mask, std::size_t lo, std::size_t hi) {
  using bits = typename blocks::mask;
  const std::size_t top = hi * blocks::scale;
  const bits below_hi = top >= 8 * sizeof(bits) ? static_cast<bits>(~bits{0}) : static_cast<bits>((bits{1} << top) - 1);
  return mask & below_hi & static_cast<bits>(~((bits{1} << lo * blocks::scale) - 1));
}

// The first and the last byte flagged in a block's mask that is not zero.
template <class blocks>
unsigned first_byte(typename blocks::mask mask) {
  return lowest_bit(mask) / blocks::scale;
}
template <class blocks>
unsigned last_byte(typename blocks::mask mask) {
  return highest_bit(mask) / blocks::scale;
}

// What a round of blocks holds somewhere: a colon followed by a space, a
// line feed, a colon. Only the scans that note colons read `colons`; the
// others leave it to the compiler to drop.
struct round_flags {
  std::uint64_t pairs;       // bit k: byte k is a colon, byte k + 1 a space
  std::uint32_t line_feeds;  // not zero when there is a line feed
  bool colons;               // there is a colon
};

// What a way of taking the blocks is unless it says otherwise: a bit a
// byte in a 32-bit mask, and its own search for a single byte. Each has
// flags(p), the round at p, and flags_noting_colons(p), the same with
// `colons` set, for the scans that note colons.
struct block_defaults {
  using mask = std::uint32_t;
  static constexpr unsigned scale = 1;
  static constexpr bool bytes_by_memchr = false;
};

// A word with c in each of its bytes.
constexpr std::uint64_t every_byte(char c) { return 0x0101010101010101ULL * static_cast<unsigned char>(c); }

// Eight bytes at a time in a 64-bit word, two blocks a round, for any
// compiler: a word is ruled out by arithmetic, and only a word that holds
// what is looked for is gone through byte by byte.
struct word_blocks : block_defaults {
  static constexpr std::size_t width = 8;
  static constexpr std::size_t round = 2 * width;
  // A search for one byte is the C library's memchr, which takes more
  // than eight bytes a step wherever the processor can.
  static constexpr bool bytes_by_memchr = true;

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
  static constexpr std::uint64_t colons = every_byte(':');
  static constexpr std::uint64_t spaces = every_byte(' ');
  static constexpr std::uint64_t feeds = every_byte('\n');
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
  // Bit k is set when p[k] is c, for k < 8.
  static std::uint32_t bytes(const char* p, char c) {
    if (bytes_equal(load(p), every_byte(c)) == 0) return 0;
    std::uint32_t mask = 0;
    for (unsigned k = 0; k < width; ++k)
      if (p[k] == c) mask |= 1u << k;
    return mask;
  }

  // The round at p, which may read p[round].
  static round_flags flags(const char* p) {
    const std::uint64_t a = load(p), b = load(p + width);
    return {pairs(p) | std::uint64_t{pairs(p + width)} << width,
            (bytes_equal(a, feeds) | bytes_equal(b, feeds)) != 0 ? 1u : 0u,
            (bytes_equal(a, colons) | bytes_equal(b, colons)) != 0};
  }
  static round_flags flags_noting_colons(const char* p) { return flags(p); }
};

// One pass forward over a text from a place on, a round of blocks at a
// time: visits in order every place where a colon is followed by a space,
// and a colon as the last byte, which may begin a marker still to come.
// Where it stops, it knows the last line feed before: a round's line feeds
// are only noted, and looked for exactly in the one round that holds the
// last of them once they are asked for, which is once per stop. With
// `note_colons`, it also knows where the first round that holds a colon
// begins, so that a second look for colons can skip the rounds before.
template <class blocks, bool track_lines, bool note_colons = false>
class forward_scan {
 public:
  forward_scan(const char* data, std::size_t size, std::size_t from)
      : data_(data), size_(size), from_(from), known_line_start_(from) {}

  // Visits places until `visit` returns true for one and returns it, or
  // returns the text's size when it never does.
  template <class visitor>
  std::size_t run(visitor visit) {
    std::size_t i = from_;
    if (size_ > blocks::round) {
      // A round reads one byte past itself.
      for (const std::size_t last_round = size_ - blocks::round - 1; i <= last_round; i += blocks::round) {
        round_flags f;
        if constexpr (note_colons) {
          f = blocks::flags_noting_colons(data_ + i);
          if (f.colons && colons_from_ == none) colons_from_ = i;
        } else {
          f = blocks::flags(data_ + i);
        }
        if (f.pairs != 0 && visit_flags<1>(i, f.pairs, visit)) return stop(i, i, f.line_feeds != 0);
        if constexpr (track_lines) {
          if (f.line_feeds != 0) noted_round_ = i;
        }
      }
    }
    // The last bytes are looked at for colons only if the scan goes
    // through them: until then any of them may hold one.
    if constexpr (note_colons) tail_from_ = i;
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
    if constexpr (note_colons) {
      if (colons_from_ == none) {
        const void* colon = std::memchr(data_ + tail_from_, ':', size_ - tail_from_);
        colons_from_ = colon == nullptr ? size_ : static_cast<std::size_t>(static_cast<const char*>(colon) - data_);
      }
    }
    return stop_at(size_, known_line_start());
  }

  // Just past the last line feed before where run stopped, or the first
  // place when there is none.
  std::size_t line_start() const { return line_start_; }

  // With note_colons: no colon lies between the first place and this one,
  // which is at most where run stopped.
  std::size_t colons_from() const { return colons_from_ != none ? colons_from_ : tail_from_ != none ? tail_from_ : from_; }

 private:
  // Visits the places flagged in `mask`, `scale` bits a byte and only the
  // lowest of each set, from `lo` on.
  template <unsigned scale, class visitor>
  bool visit_flags(std::size_t lo, std::uint64_t mask, visitor& visit) {
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t k = lo + lowest_bit(mask) / scale;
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
    if (visit_flags<blocks::scale>(lo, blocks::pairs(data_ + block) >> (lo - block) * blocks::scale, visit))
      return true;
    if constexpr (track_lines) {
      const auto feeds = bits_between<blocks>(blocks::bytes(data_ + block, '\n'), lo - block, blocks::width);
      if (feeds != 0) note_line_start(block + last_byte<blocks>(feeds) + 1);
    }
    return false;
  }

  void note_line_start(std::size_t start) {
    known_line_start_ = start;
    noted_round_ = none;
  }

  // Just past the last line feed in the blocks from `block` on, among the
  // bytes [lo, end), or none.
  std::size_t last_line_start(std::size_t block, std::size_t lo, std::size_t end) const {
    // The blocks from the last one back: the first that holds a line feed
    // holds the last.
    std::size_t b = block + (end - 1 - block) / blocks::width * blocks::width;
    for (;; b -= blocks::width) {
      const std::size_t from = lo > b ? lo - b : 0;
      const std::size_t to = end - b < blocks::width ? end - b : blocks::width;
      const auto feeds = bits_between<blocks>(blocks::bytes(data_ + b, '\n'), from, to);
      if (feeds != 0) return b + last_byte<blocks>(feeds) + 1;
      if (b == block) return none;
    }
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
      if (feeds && found_ > lo) start = last_line_start(block, lo, found_);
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
  std::size_t colons_from_ = none;  // with note_colons: the first round seen to hold a colon
  std::size_t tail_from_ = none;    // with note_colons: where the last bytes, not taken as a round, begin
};

// The first byte c in the text from `from` on, or its size, a block at a
// time.
template <class blocks>
std::size_t find_byte_by_blocks(const char* text, std::size_t size, std::size_t from, char c) {
  std::size_t i = from;
  for (; i + blocks::width <= size; i += blocks::width) {
    const auto found = blocks::bytes(text + i, c);
    if (found != 0) return i + first_byte<blocks>(found);
  }
  if (i < size && size >= blocks::width) {
    // The last whole block, past the bytes already seen.
    const std::size_t last = size - blocks::width;
    const auto found = blocks::bytes(text + last, c) >> (i - last) * blocks::scale;
    return found != 0 ? i + first_byte<blocks>(found) : size;
  }
  for (; i < size; ++i)
    if (text[i] == c) return i;
  return size;
}

// The same with the C library's memchr.
inline std::size_t find_byte_by_memchr(const char* text, std::size_t size, std::size_t from, char c) {
  if (from >= size) return size;  // text may be null then
  const void* found = std::memchr(text + from, c, size - from);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
}

// The first byte c in the text from `from` on, or its size.
template <class blocks>
std::size_t find_byte_in(const char* text, std::size_t size, std::size_t from, char c) {
  if constexpr (blocks::bytes_by_memchr)
    return find_byte_by_memchr(text, size, from, c);
  else
    return find_byte_by_blocks<blocks>(text, size, from, c);
}

template <class blocks>
std::size_t find_line_feed_in(const char* text, std::size_t size, std::size_t from) {
  return find_byte_in<blocks>(text, size, from, '\n');
}

// What the rest of a line holds from a place on: its line feed, and the
// first whole warning marker before it.
struct line_rest {
  std::size_t end;      // the line feed, or the text's size
  line_marker warning;  // none: none begins before its position
};

// How far past an error marker a warning marker is looked for together
// with the line feed. Most messages end sooner; a line that goes on, which
// may be a megabyte of anything, is only searched for its line feed, and
// rewrite_line looks for the warning marker in its judged bytes itself.
constexpr std::size_t warning_span = 256;

// The rest of a line from `from` on: each block's line feeds and colons
// followed by a space together, for warning_span bytes, then only the line
// feeds.
// Built into its one caller, each search for marked lines, as the
// compiler did when there was one search.
template <class blocks>
VSDIAG_ALWAYS_INLINE line_rest find_line_rest_in(const char* text, std::size_t size, std::size_t from) {
  const std::size_t near = size - from > warning_span ? from + warning_span : size;
  std::size_t i = from;
  // A block's pairs read one byte past it.
  for (; i < near && i + blocks::width + 1 <= size; i += blocks::width) {
    using bits = typename blocks::mask;
    const bits feeds = blocks::bytes(text + i, '\n');
    bits pairs = blocks::pairs(text + i);
    if (feeds != 0) pairs &= (feeds & (bits{0} - feeds)) - 1;  // those before the first line feed
    for (; pairs != 0; pairs &= pairs - 1) {
      const std::size_t k = i + first_byte<blocks>(pairs);
      if (marker_here(text + k, size - k) == marker_kind::warning)
        return {feeds != 0 ? i + first_byte<blocks>(feeds) : find_line_feed_in<blocks>(text, size, i + blocks::width),
                {marker_kind::warning, k}};
    }
    if (feeds != 0) return {i + first_byte<blocks>(feeds), {marker_kind::none, size}};
  }
  if (i >= near) return {find_line_feed_in<blocks>(text, size, i), {marker_kind::none, i}};
  for (; i < size && text[i] != '\n'; ++i) {
    if (text[i] == ':' && marker_here(text + i, size - i) == marker_kind::warning)
      return {find_line_feed_in<blocks>(text, size, i), {marker_kind::warning, i}};
  }
  return {i, {marker_kind::none, size}};
}

inline bool is_whole(marker_kind kind) { return kind == marker_kind::warning || kind == marker_kind::error; }

template <class blocks, bool note_colons = false>
marked_lines find_marked_lines_in(const char* text, std::size_t size, std::size_t from, marked_line* lines,
                                  std::size_t capacity) {
  marked_lines found;
  for (;;) {
    marker_kind kind = marker_kind::none;
    forward_scan<blocks, true, note_colons> walk(text, size, from);
    const std::size_t position = walk.run([&](std::size_t k) {
      kind = marker_here(text + k, size - k);
      return kind != marker_kind::none;
    });
    if (!is_whole(kind)) {
      marker_scan& rest = found.rest;
      rest.position = position;
      rest.kind = kind;
      rest.cut_short = kind == marker_kind::cut_short;
      rest.line_start = walk.line_start();
      rest.line_end = size;
      if constexpr (note_colons) rest.colons_from = walk.colons_from();
      return found;
    }
    marked_line& line = lines[found.count++];
    line.start = walk.line_start();
    if constexpr (note_colons) line.colons_from = walk.colons_from();
    // The marker begins with a colon: the search for the first stops there
    // at the latest.
    line.colon = find_byte_in<blocks>(text, size, line.start, ':');
    line.first = {kind, position};
    if (kind == marker_kind::warning) {
      // A marker holds no line feed: the search for the line's end starts in it.
      line.warning = {kind, position};
      line.end = find_line_feed_in<blocks>(text, size, position);
    } else {
      // An error marker gives way to a warning marker later in the line.
      const line_rest rest = find_line_rest_in<blocks>(text, size, position + 1);
      line.warning = rest.warning;
      line.end = rest.end;
    }
    if (line.end == size || found.count == capacity) return found;
    from = line.end + 1;
  }
}

template <class blocks>
marker_scan find_marker_in(const char* text, std::size_t size, std::size_t from) {
  marked_line line;
  const marked_lines found = find_marked_lines_in<blocks>(text, size, from, &line, 1);
  if (found.count == 0) return found.rest;
  marker_scan scan;
  scan.position = line.first.position;
  scan.kind = line.first.kind;
  scan.line_start = line.start;
  scan.line_end = line.end;
  return scan;
}

// find_line_marker_in, from colon to colon with memchr: where colons are
// rare, as in most of a long line, it takes many bytes a step, and where
// they come every few bytes it still costs less than a scan of words.
inline line_marker find_line_marker_by_memchr(const char* line, std::size_t size, std::size_t from) {
  line_marker found;
  for (std::size_t k = find_byte_by_memchr(line, size, from, ':'); k < size;
       k = find_byte_by_memchr(line, size, k + 1, ':')) {
    const marker_kind m = marker_here(line + k, size - k);
    if (m == marker_kind::warning) return {m, k};
    if (m == marker_kind::error && found.kind == marker_kind::none) found = {m, k};
  }
  return found;
}

template <class blocks>
line_marker find_line_marker_in(const char* line, std::size_t size, std::size_t from) {
  if constexpr (blocks::bytes_by_memchr) {
    return find_line_marker_by_memchr(line, size, from);
  } else {
    line_marker found;
    forward_scan<blocks, false> walk(line, size, from);
    walk.run([&](std::size_t k) {
      const marker_kind m = marker_here(line + k, size - k);
      if (m == marker_kind::warning || (m == marker_kind::error && found.kind == marker_kind::none)) {
        found.kind = m;
        found.position = k;
      }
      return m == marker_kind::warning;  // an error marker may yet give way to one
    });
    return found;
  }
}

template <class blocks>
constexpr search_table table_of() {
  return {find_marker_in<blocks>, find_marked_lines_in<blocks>, find_marked_lines_in<blocks, true>,
          find_line_marker_in<blocks>, find_line_feed_in<blocks>};
}

}  // namespace

#endif  // VSDIAG_MARKER_SEARCH_IMPL_H_
