#include "rewrite.h"

#include <cstring>

#include "marker_search.h"

namespace {

// The line is taken as a range of bytes [p, end): its parts are found by
// moving a pointer along it, with no index arithmetic to check. The number
// scans test for no end: they run only in a line whose first marker stands
// whole in it, and start at the marker's space at the latest, so the
// marker's colon, or its letters, stop them.

// The white space that a "%ld" conversion of the C library skips.
bool is_scan_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');  // \t \n \v \f \r
}

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

const char* skip_digits(const char* p) {
  while (is_digit(*p)) ++p;
  return p;
}

struct scanned_number {
  bool negative = false;
  const char* digits = nullptr;  // the first significant digit; the last one for zero
  const char* end = nullptr;     // just past the last digit; null when there is no number
};

// Reads a decimal integer at p the way a "%ld" conversion does: white
// space, an optional sign directly followed by a digit, then every digit.
// The digits are kept as text, so no value is ever too large to print.
scanned_number scan_number(const char* p) {
  scanned_number n;
  if (!is_digit(*p)) {  // mostly a digit comes first
    while (is_scan_space(*p)) ++p;
    if (*p == '+' || *p == '-') n.negative = *p++ == '-';
  }
  const char* const last = skip_digits(p);
  if (last == p) return n;
  if (*p == '0') {  // mostly no leading zero comes first either
    while (p + 1 != last && *p == '0') ++p;
    if (*p == '0') n.negative = false;  // zero, which has no sign
  }
  n.digits = p;
  n.end = last;
  return n;
}

// Where a number that scan_number would read at p ends, or null when there
// is none there.
const char* number_end(const char* p) {
  if (!is_digit(*p)) {
    while (is_scan_space(*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
  }
  const char* const last = skip_digits(p);
  return last == p ? nullptr : last;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The first colon in [p, end), or null; mostly it stands right at p.
const char* find_colon(const char* p, const char* end) {
  if (p != end && *p == ':') return p;
  return static_cast<const char*>(std::memchr(p, ':', static_cast<std::size_t>(end - p)));
}

// Whether the first colon, at `colon`, belongs to a drive prefix rather
// than ending the file name: any colon followed by a backslash (C:\src),
// or a drive letter's colon followed by a slash (C:/src, as CMake and
// MinGW's own headers give paths on Windows).
bool starts_drive_prefix(const char* line, const char* colon, const char* end) {
  if (colon + 1 == end) return false;
  const char next = colon[1];
  if (next == '\\') return true;
  return next == '/' && colon == line + 1 && is_ascii_letter(line[0]);
}

// The colon that ends the file name: the first one, at `first` unless the
// line ends before it, or the next one when the first belongs to a drive
// prefix; null when there is none.
const char* find_split_colon(const char* line, const char* end, std::size_t first) {
  if (first >= static_cast<std::size_t>(end - line)) return nullptr;
  const char* split = line + first;
  if (starts_drive_prefix(line, split, end)) split = find_colon(split + 1, end);
  return split;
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

rewrite_result unchanged(std::string_view line) {
  rewrite_result result;
  result.rest = line;
  return result;
}

bool fits(line_marker marker, std::size_t size) {
  return marker.kind != marker_kind::none && marker.position + marker_size(marker.kind) <= size;
}

// The marker that decides the line's kind: the first ": warning:" from the
// message's colon on, else the first ": error:". The line's first marker,
// which stands whole in the judged bytes, mostly stands after the
// message's colon, and then the first warning marker decides if the judged
// bytes hold it whole, else the first marker. `warning`, when it is none,
// says how far the line holds none.
line_marker deciding_marker(std::string_view line, std::size_t message, line_marker first, line_marker warning) {
  // A marker before the message is not the one that counts.
  if (first.position < message) return find_line_marker(line, message);
  if (fits(warning, line.size())) return warning;
  if (warning.kind == marker_kind::none && warning.position < line.size()) {
    // Not looked for through all of the judged bytes.
    const std::size_t from = warning.position > first.position ? warning.position : first.position + 1;
    const line_marker later = find_line_marker(line, from);
    if (later.kind == marker_kind::warning) return later;
  }
  return first;
}

}  // namespace

rewrite_result rewrite_line(std::string_view line) {
  // Without a whole marker a line passes through.
  marked_line found;
  if (find_marked_lines(line, 0, &found, 1).count == 0) return unchanged(line);
  // The search takes a line feed for the end of a line; these bytes are
  // one line whatever they hold. The marker begins with a colon.
  if (found.start != 0)
    found.colon = static_cast<std::size_t>(find_colon(line.data(), line.data() + found.first.position + 1) - line.data());
  if (found.warning.kind == marker_kind::none && found.end + 1 < line.size() && found.warning.position > found.end)
    found.warning.position = found.end;
  return rewrite_line(line, found, 0);
}

rewrite_result rewrite_line(std::string_view line, const marked_line& found, std::size_t start) {
  const char* const begin = line.data();
  const char* const end = begin + line.size();

  const line_marker first{found.first.kind, found.first.position - start};
  // A line whose judged bytes cut its first marker off holds no whole one.
  if (!fits(first, line.size())) return unchanged(line);

  const char* const split = find_split_colon(begin, end, found.colon - start);
  if (split == nullptr) return unchanged(line);

  const scanned_number number = scan_number(split + 1);
  if (number.end == nullptr) return unchanged(line);

  // With a column number the message starts at the second colon after the
  // line number's; with a line number alone, at the first colon after it.
  // A number holds no colon, so the search may start past the column's.
  const char* message = find_colon(number.end, end);
  if (message == number.end) {
    const char* const column_end = number_end(number.end + 1);
    if (column_end != nullptr) message = find_colon(column_end, end);
  }
  if (message == nullptr) return unchanged(line);

  const line_marker warning{found.warning.kind, found.warning.position - start};
  const line_marker marker = deciding_marker(line, static_cast<std::size_t>(message - begin), first, warning);
  if (marker.kind == marker_kind::none) return unchanged(line);

  rewrite_result result;
  result.kind = marker.kind == marker_kind::warning ? line_kind::warning : line_kind::error;
  result.file = std::string_view(begin, static_cast<std::size_t>(split - begin));
  result.negative = number.negative;
  result.line_digits = std::string_view(number.digits, static_cast<std::size_t>(number.end - number.digits));
  result.rest = std::string_view(begin + marker.position, line.size() - marker.position);
  return result;
}
