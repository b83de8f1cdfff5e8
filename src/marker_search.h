// Searching build output for the two markers of a diagnostic, ": warning:"
// and ": error:", a block of bytes at a time, learning where the line feeds
// are on the way.
#ifndef VSDIAG_MARKER_SEARCH_H_
#define VSDIAG_MARKER_SEARCH_H_

#include <cstddef>
#include <cstring>
#include <string_view>

enum class marker_kind { none, warning, error, cut_short };

/// The number of bytes in a whole marker of `kind`, warning or error:
/// ": warning:" or ": error:".
constexpr std::size_t marker_size(marker_kind kind) { return kind == marker_kind::warning ? 10 : 8; }

/// Which marker the `left` bytes at `p` begin with; cut_short when they
/// are all of them the first bytes of one.
marker_kind marker_at(const char* p, std::size_t left);

/// A marker in a line.
struct line_marker {
  marker_kind kind = marker_kind::none;  // warning, error or none
  std::size_t position = 0;              // where it starts, when there is one
};

/// Where a forward scan of `text` for the markers stopped.
struct marker_scan {
  std::size_t position = 0;    // of the first marker; text.size() when none
  marker_kind kind = marker_kind::none;  // which marker stands there
  bool cut_short = false;      // text ends inside what may yet become a marker
  std::size_t line_start = 0;  // just past the last line feed in [from, position); from when none
  std::size_t line_end = 0;    // the first line feed after a whole marker; text.size() when none
  std::size_t colons_from = 0;  // see find_marked_lines_noting_colons
};

/// Finds the first place from `from` on where `text` holds ": warning:" or
/// ": error:", or where its last bytes begin one of them, and the last line
/// feed before it, in one pass forward; past a whole marker, on to the next
/// line feed. A line holds a marker within its judged bytes whenever
/// rewrite_line rewrites it, so a stretch without one can pass through
/// unjudged.
marker_scan find_marker(std::string_view text, std::size_t from);

/// A line that holds a marker.
struct marked_line {
  std::size_t start = 0;  // just past the line feed before it, or where the search started
  std::size_t colon = 0;  // its first colon from `start` on, at or before its first marker
  line_marker first;      // its first marker, a whole warning or error marker
  line_marker warning;    // its first whole warning marker, maybe `first`; or none before `warning.position`
  std::size_t end = 0;    // its line feed; the text's size when it has none
  std::size_t colons_from = 0;  // see find_marked_lines_noting_colons
};

/// What find_marked_lines found: `count` lines, and `rest`, the scan past
/// the last of them (or from `from`, when there is none), which holds only
/// when that line has its line feed and fewer than the capacity were found.
struct marked_lines {
  std::size_t count = 0;
  marker_scan rest;
};

/// find_marker over and over, in the one pass: stores the lines from
/// `from` on that hold a marker in `lines`, each found from the line feed
/// of the one before, until the text holds no more, or a line has no line
/// feed, or `capacity` (at least 1) are stored.
marked_lines find_marked_lines(std::string_view text, std::size_t from, marked_line* lines, std::size_t capacity);

/// find_marked_lines, also saying of the bytes that each search went
/// through where colons may begin: no colon lies from the search's start
/// (`from`, or the line feed after the line before) up to the line's
/// `colons_from`, nor up to the rest's. A second look for colons, for the
/// lines between, need not go through those bytes again.
marked_lines find_marked_lines_noting_colons(std::string_view text, std::size_t from, marked_line* lines,
                                             std::size_t capacity);

/// The first ": warning:" in `line` from `from` on, or failing that the
/// first ": error:".
line_marker find_line_marker(std::string_view line, std::size_t from);

/// The first line feed in `text` from `from` on, or text.size().
std::size_t find_line_feed(std::string_view text, std::size_t from);

/// The last line feed in the `n` bytes at `p`, or null.
inline const char* last_line_feed(const char* p, std::size_t n) {
#if defined(__GLIBC__)
  return static_cast<const char*>(memrchr(p, '\n', n));
#else
  while (n > 0)
    if (p[--n] == '\n') return p + n;
  return nullptr;
#endif
}

/// The ways of taking the bytes a block at a time: 64-bit words anywhere,
/// 16-byte SSE2 vectors where the compiler targets them, 32-byte AVX2
/// vectors where the build has them and the processor runs them, 16-byte
/// NEON vectors on AArch64. The functions above use the fastest there is;
/// these let every one be tested.
enum class block_engine { words, sse2, avx2, neon };

/// Whether this build has `engine` and this processor runs it.
bool has_block_engine(block_engine engine);

/// find_marker with the given engine, which the build has.
marker_scan find_marker_with(block_engine engine, std::string_view text, std::size_t from);

/// find_marked_lines_noting_colons with the given engine, which the build has.
marked_lines find_marked_lines_noting_colons_with(block_engine engine, std::string_view text, std::size_t from,
                                                  marked_line* lines, std::size_t capacity);

/// find_line_marker with the given engine, which the build has.
line_marker find_line_marker_with(block_engine engine, std::string_view line, std::size_t from);

/// find_marked_lines with the given engine, which the build has.
marked_lines find_marked_lines_with(block_engine engine, std::string_view text, std::size_t from,
                                    marked_line* lines, std::size_t capacity);

/// find_line_feed with the given engine, which the build has.
std::size_t find_line_feed_with(block_engine engine, std::string_view text, std::size_t from);

#endif  // VSDIAG_MARKER_SEARCH_H_
