#include "rewrite.h"

namespace {

constexpr std::string_view warning_marker = ": warning:";
constexpr std::string_view error_marker = ": error:";

// The white space that a "%ld" conversion of the C library skips.
bool is_scan_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct scanned_number {
  bool found = false;
  bool negative = false;
  std::string_view digits;  // without leading zeros, "0" for zero
  std::size_t end = 0;      // index just past the last digit
};

// Reads a decimal integer at `pos` the way a "%ld" conversion does: white
// space, an optional sign directly followed by a digit, then every digit.
// The digits are kept as text, so no value is ever too large to print.
scanned_number scan_number(std::string_view s, std::size_t pos) {
  while (pos < s.size() && is_scan_space(s[pos])) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  const std::size_t first = pos;
  while (pos < s.size() && is_digit(s[pos])) ++pos;
  if (pos == first) return {};
  std::size_t significant = first;
  while (significant + 1 < pos && s[significant] == '0') ++significant;
  scanned_number n;
  n.found = true;
  n.digits = s.substr(significant, pos - significant);
  n.negative = negative && n.digits != "0";
  n.end = pos;
  return n;
}

// The colon that ends the file name. A backslash right after the first colon
// means that colon belongs to a drive prefix such as C:\, so the name runs
// to the next colon.
std::size_t find_split_colon(std::string_view line) {
  std::size_t split = line.find(':');
  if (split != std::string_view::npos && split + 1 < line.size() &&
      line[split + 1] == '\\')
    split = line.find(':', split + 1);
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

rewrite_result rewrite_line(std::string_view line) {
  rewrite_result result;
  result.rest = line;

  const std::size_t split = find_split_colon(line);
  if (split == std::string_view::npos) return result;

  const scanned_number number = scan_number(line, split + 1);
  if (!number.found) return result;

  // With a column number the message starts at the second colon after the
  // line number's; with a line number alone, at the first colon after it.
  std::size_t message = line.find(':', number.end);
  const bool has_column = number.end < line.size() &&
                          line[number.end] == ':' &&
                          scan_number(line, number.end + 1).found;
  if (has_column) message = line.find(':', number.end + 1);
  if (message == std::string_view::npos) return result;

  line_kind kind = line_kind::warning;
  std::size_t marker = line.find(warning_marker, message);
  if (marker == std::string_view::npos) {
    kind = line_kind::error;
    marker = line.find(error_marker, message);
    if (marker == std::string_view::npos) return result;
  }

  result.kind = kind;
  result.file = line.substr(0, split);
  result.negative = number.negative;
  result.line_digits = number.digits;
  result.rest = line.substr(marker);
  return result;
}
