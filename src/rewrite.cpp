#include "rewrite.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VSDIAG_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr std::string_view warning_marker = ": warning:";
constexpr std::string_view error_marker = ": error:";

// The white space that a "%ld" conversion of the C library skips.
bool is_scan_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');  // \t \n \v \f \r
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct scanned_number {
  bool found = false;
  bool negative = false;
  std::string_view digits;  // without leading zeros, "0" for zero
  std::size_t end = 0;      // index just past the last digit
};

// Skips what a "%ld" conversion allows before the digits: white space,
// then an optional sign, which says whether the number is negative.
std::size_t skip_to_digits(std::string_view s, std::size_t pos, bool& negative) {
  negative = false;
  if (pos < s.size() && is_digit(s[pos])) return pos;  // mostly a digit comes first
  while (pos < s.size() && is_scan_space(s[pos])) ++pos;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  return pos;
}

std::size_t skip_digits(std::string_view s, std::size_t pos) {
  while (pos < s.size() && is_digit(s[pos])) ++pos;
  return pos;
}

// Reads a decimal integer at `pos` the way a "%ld" conversion does: white
// space, an optional sign directly followed by a digit, then every digit.
// The digits are kept as text, so no value is ever too large to print.
scanned_number scan_number(std::string_view s, std::size_t pos) {
  bool negative = false;
  const std::size_t first = skip_to_digits(s, pos, negative);
  const std::size_t end = skip_digits(s, first);
  if (end == first) return {};
  std::size_t significant = first;
  while (significant + 1 < end && s[significant] == '0') ++significant;
  scanned_number n;
  n.found = true;
  n.digits = std::string_view(s.data() + significant, end - significant);
  n.negative = negative && !(n.digits.size() == 1 && n.digits[0] == '0');
  n.end = end;
  return n;
}

// Where a number that scan_number would read at `pos` ends, or npos when
// there is none there.
std::size_t number_end(std::string_view s, std::size_t pos) {
  bool negative = false;
  const std::size_t first = skip_to_digits(s, pos, negative);
  const std::size_t end = skip_digits(s, first);
  return end == first ? std::string_view::npos : end;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether the first colon, at `colon`, belongs to a drive prefix rather
// than ending the file name: any colon followed by a backslash (C:\src),
// or a drive letter's colon followed by a slash (C:/src, as CMake and
// MinGW's own headers give paths on Windows).
bool starts_drive_prefix(std::string_view line, std::size_t colon) {
  if (colon + 1 >= line.size()) return false;
  const char next = line[colon + 1];
  if (next == '\\') return true;
  return next == '/' && colon == 1 && is_ascii_letter(line[0]);
}

// The colon that ends the file name: the first one, or the next one when
// the first belongs to a drive prefix.
std::size_t find_split_colon(std::string_view line) {
  std::size_t split = line.find(':');
  if (split != std::string_view::npos && starts_drive_prefix(line, split))
    split = line.find(':', split + 1);
  return split;
}

// Whether the bytes at `p`, of which there are enough, begin with `marker`.
bool starts_with(const char* p, std::string_view marker) {
  return std::memcmp(p, marker.data(), marker.size()) == 0;
}

// The first colon from `from` on, which mostly stands right there.
std::size_t find_colon(std::string_view line, std::size_t from) {
  if (from < line.size() && line[from] == ':') return from;
  return line.find(':', from);
}

// Markers start with ": ", which is rare even in long C++ template lines
// full of "::", so a whole block of bytes is ruled out at a time.
#ifdef VSDIAG_HAVE_SSE2
constexpr std::size_t block = 16;

// Byte k is all ones when p[k] is a colon and p[k + 1] a space, for k < 16.
__m128i colon_space_pairs(const char* p) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  return _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(':')),
                       _mm_cmpeq_epi8(next, _mm_set1_epi8(' ')));
}

unsigned mask_of(__m128i flags) { return static_cast<unsigned>(_mm_movemask_epi8(flags)); }

// Bit k is set when p[k] is a colon and p[k + 1] a space, for k < 16.
unsigned colon_space_mask(const char* p) { return mask_of(colon_space_pairs(p)); }
#else
constexpr std::size_t block = 8;

// Flags, in the high bit of each byte, the bytes of `word` that equal the
// byte that `pattern` repeats. Exact for every byte, unlike the shorter
// has-zero trick, whose borrow can flag the byte above a match.
std::uint64_t bytes_equal(std::uint64_t word, std::uint64_t pattern) {
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
  const std::uint64_t v = word ^ pattern;
  return ~(((v & low7) + low7) | v | low7);
}

std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Bit k is set when p[k] is a colon and p[k + 1] a space, for k < 8.
unsigned colon_space_mask(const char* p) {
  constexpr std::uint64_t colons = 0x3a3a3a3a3a3a3a3aULL;
  constexpr std::uint64_t spaces = 0x2020202020202020ULL;
  // Byte k of the second word is the byte after byte k of the first, in
  // either byte order, so the flags pair up position by position.
  if ((bytes_equal(load8(p), colons) & bytes_equal(load8(p + 1), spaces)) == 0) return 0;
  unsigned mask = 0;
  for (unsigned k = 0; k < block; ++k)
    if (p[k] == ':' && p[k + 1] == ' ') mask |= 1u << k;
  return mask;
}
#endif

// The index of the lowest set bit of a mask that is not zero, by de
// Bruijn's multiplication: a handful of portable instructions, where a loop
// over the bits would take one round per bit.
unsigned lowest_bit(unsigned mask) {
  static constexpr unsigned char index[32] = {0,  1,  28, 2,  29, 14, 24, 3,  30, 22, 20,
                                              15, 25, 17, 4,  8,  31, 27, 13, 23, 21, 19,
                                              16, 7,  26, 12, 18, 6,  11, 5,  10, 9};
  const std::uint32_t low = static_cast<std::uint32_t>(mask) & (0u - static_cast<std::uint32_t>(mask));
  return index[static_cast<std::uint32_t>(low * 0x077CB531u) >> 27];
}

// Finds the first warning marker from `from` on, or failing that the first
// error marker, in one pass.
class marker_search {
 public:
  marker_search(std::string_view line) : line_(line) {}

  line_kind kind = line_kind::pass_through;
  std::size_t position = std::string_view::npos;

  void run(std::size_t from) {
    const char* const data = line_.data();
    std::size_t i = from;
    for (; i + block + 1 <= line_.size(); i += block) {
      unsigned mask = colon_space_mask(data + i);
      for (; mask != 0; mask &= mask - 1)
        if (found_warning_at(i + lowest_bit(mask))) return;
    }
    if (i + 1 >= line_.size()) return;
    if (line_.size() > block) {
      // The last block that fits, shifted past the places already seen.
      const std::size_t last = line_.size() - block - 1;
      unsigned mask = colon_space_mask(data + last) >> (i - last);
      for (; mask != 0; mask &= mask - 1)
        if (found_warning_at(i + lowest_bit(mask))) return;
      return;
    }
    for (; i + 1 < line_.size(); ++i)
      if (data[i] == ':' && data[i + 1] == ' ' && found_warning_at(i)) return;
  }

 private:
  // Looks for a marker at `i`, where a colon and a space stand.
  bool found_warning_at(std::size_t i) {
    const std::size_t left = line_.size() - i;
    const char* const here = line_.data() + i;
    // Both markers have a 'w' or an 'e' third, which most ": " lack.
    if (left < error_marker.size()) return false;
    if (here[2] == 'w') {
      if (left < warning_marker.size() || !starts_with(here, warning_marker)) return false;
      kind = line_kind::warning;
      position = i;
      return true;
    }
    if (here[2] == 'e' && kind == line_kind::pass_through && starts_with(here, error_marker)) {
      kind = line_kind::error;
      position = i;
    }
    return false;
  }

  std::string_view line_;
};

enum class marker_match { none, whole, cut_short };

// Whether a marker starts at `i`, or the text ends inside one.
marker_match match_marker_at(std::string_view text, std::size_t i) {
  const std::size_t left = text.size() - i;
  const char* const p = text.data() + i;
  if (left >= warning_marker.size()) {
    // Room for either: the third byte says which it can be.
    if (p[2] == 'w') return starts_with(p, warning_marker) ? marker_match::whole : marker_match::none;
    if (p[2] == 'e') return starts_with(p, error_marker) ? marker_match::whole : marker_match::none;
    return marker_match::none;
  }
  const std::string_view here(p, left);
  for (const std::string_view marker : {warning_marker, error_marker}) {
    if (here.size() >= marker.size()) {
      if (here.compare(0, marker.size(), marker) == 0) return marker_match::whole;
    } else if (marker.compare(0, here.size(), here) == 0) {
      return marker_match::cut_short;
    }
  }
  return marker_match::none;
}

// Checks the places that `mask` flags, from `i` on, in order.
bool first_flagged_marker(std::string_view text, std::size_t i, unsigned mask,
                          marker_scan& scan) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t k = i + lowest_bit(mask);
    const marker_match m = match_marker_at(text, k);
    if (m == marker_match::none) continue;
    scan.position = k;
    scan.cut_short = m == marker_match::cut_short;
    return true;
  }
  return false;
}

}  // namespace

marker_scan find_marker(std::string_view text, std::size_t from) {
  marker_scan scan;
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
#ifdef VSDIAG_HAVE_SSE2
  // Four blocks a round: where none holds a colon and a space, which is
  // nearly everywhere, the round costs one test.
  for (; i + 4 * block + 1 <= size; i += 4 * block) {
    const __m128i a = colon_space_pairs(data + i);
    const __m128i b = colon_space_pairs(data + i + block);
    const __m128i c = colon_space_pairs(data + i + 2 * block);
    const __m128i d = colon_space_pairs(data + i + 3 * block);
    if (mask_of(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
    const unsigned low = mask_of(a) | mask_of(b) << block;
    if (low != 0 && first_flagged_marker(text, i, low, scan)) return scan;
    const unsigned high = mask_of(c) | mask_of(d) << block;
    if (high != 0 && first_flagged_marker(text, i + 2 * block, high, scan)) return scan;
  }
#endif
  // Two blocks a round, then one, then the last part-block.
  for (; i + 2 * block + 1 <= size; i += 2 * block) {
    const unsigned mask = colon_space_mask(data + i) | colon_space_mask(data + i + block) << block;
    if (mask != 0 && first_flagged_marker(text, i, mask, scan)) return scan;
  }
  if (i + block + 1 <= size) {
    if (first_flagged_marker(text, i, colon_space_mask(data + i), scan)) return scan;
    i += block;
  }
  if (i + 1 < size) {
    if (size > block) {
      // The last block that fits, shifted past the places already seen.
      const std::size_t last = size - block - 1;
      if (first_flagged_marker(text, i, colon_space_mask(data + last) >> (i - last), scan)) return scan;
    } else {
      for (; i + 1 < size; ++i)
        if (data[i] == ':' && data[i + 1] == ' ' && first_flagged_marker(text, i, 1, scan)) return scan;
    }
  }
  // A colon as the last byte may start a marker that is still to come.
  if (size > from && data[size - 1] == ':') first_flagged_marker(text, size - 1, 1, scan);
  if (!scan.cut_short) scan.position = size;
  return scan;
}

std::size_t rewrite_result::size() const {
  if (kind == line_kind::pass_through) return rest.size();
  return file.size() + 1 + (negative ? 1 : 0) + line_digits.size() + 2 +
         rest.size();
}

void rewrite_result::append_to(std::string& out) const {
  if (kind == line_kind::pass_through) {
    out.append(rest);
    return;
  }
  out.append(file);
  out.push_back('(');
  if (negative) out.push_back('-');
  out.append(line_digits);
  out.append(") ");
  out.append(rest);
}

std::string rewrite_result::text() const {
  std::string out;
  out.reserve(size());
  append_to(out);
  return out;
}

rewrite_result rewrite_line(std::string_view line) {
  rewrite_result result;
  result.rest = line;

  const std::size_t split = find_split_colon(line);
  if (split == std::string_view::npos) return result;

  const scanned_number number = scan_number(line, split + 1);
  if (!number.found) return result;

  // With a column number the message starts at the second colon after the
  // line number's; with a line number alone, at the first colon after it.
  // A number holds no colon, so the search may start past the column's.
  std::size_t message = find_colon(line, number.end);
  if (message == number.end) {
    const std::size_t column_end = number_end(line, number.end + 1);
    if (column_end != std::string_view::npos) message = find_colon(line, column_end);
  }
  if (message == std::string_view::npos) return result;

  marker_search marker(line);
  marker.run(message);
  if (marker.kind == line_kind::pass_through) return result;

  result.kind = marker.kind;
  result.file = line.substr(0, split);
  result.negative = number.negative;
  result.line_digits = number.digits;
  result.rest = line.substr(marker.position);
  return result;
}
