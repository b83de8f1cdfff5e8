#include "rewrite.h"

#include "marker_search.h"

namespace {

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

// The first colon from `from` on, which mostly stands right there.
std::size_t find_colon(std::string_view line, std::size_t from) {
  if (from < line.size() && line[from] == ':') return from;
  return line.find(':', from);
}

}  // namespace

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

namespace {

// The rule, with `find_marker_from(message)` giving the marker that
// decides the line's kind: the first ": warning:" from the message's colon
// on, else the first ": error:".
template <class marker_search>
rewrite_result judge_line(std::string_view line, marker_search find_marker_from) {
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

  const line_marker marker = find_marker_from(message);
  if (marker.kind == marker_kind::none) return result;

  result.kind = marker.kind == marker_kind::warning ? line_kind::warning : line_kind::error;
  result.file = line.substr(0, split);
  result.negative = number.negative;
  result.line_digits = number.digits;
  result.rest = line.substr(marker.position);
  return result;
}

}  // namespace

rewrite_result rewrite_line(std::string_view line) {
  return judge_line(line, [&](std::size_t message) { return find_line_marker(line, message); });
}

rewrite_result rewrite_line(std::string_view line, std::size_t first_marker) {
  return judge_line(line, [&](std::size_t message) -> line_marker {
    // A marker before the message is not the one that counts.
    if (first_marker < message) return find_line_marker(line, message);
    const marker_kind first =
        first_marker < line.size() ? marker_at(line.data() + first_marker, line.size() - first_marker)
                                   : marker_kind::none;
    if (first == marker_kind::warning) return {first, first_marker};
    if (first != marker_kind::error) return {};  // cut short by the bound: no marker at all
    // An error marker gives way to a warning marker later in the line.
    const line_marker later = find_line_marker(line, first_marker + 1);
    return later.kind == marker_kind::warning ? later : line_marker{first, first_marker};
  });
}
