// Recognising GNU-form diagnostics and rewriting them into the file(line)
// form that Visual Studio's build output understands.
#ifndef VSDIAG_REWRITE_H_
#define VSDIAG_REWRITE_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "marker_search.h"

enum class line_kind { pass_through, warning, error };

/// What to write for one line. A rewritten line is written as
/// `file` "(" `line_number` ") " `rest`; a line that passes through is
/// written as `rest` alone. Every view points into the judged line, so a
/// result is only valid as long as that line's bytes are.
struct rewrite_result {
  line_kind kind = line_kind::pass_through;
  std::string_view file;
  bool negative = false;          // the line number is below zero
  std::string_view line_digits;   // no leading zeros; "0" for zero
  std::string_view rest;

  /// The number of bytes that `append_to` writes.
  std::size_t size() const;
  /// Appends the bytes to write for the line to `out`.
  void append_to(std::string& out) const;
  /// The bytes to write for the line.
  std::string text() const;
  /// Appends the bytes to write for the line to `out`, with its column
  /// kept after its line number where the line gives one: vsdiag-run's form.
  void append_keeping_column_to(std::string& out) const {
    const std::string_view column = column_digits();
    if (column.empty()) return append_to(out);
    out.append(file);
    out += '(';
    if (negative) out += '-';
    out.append(line_digits);
    out += ',';
    out.append(column);
    out += ") ";
    out.append(rest);
  }
  /// Copies the bytes to write for the line to `out`, which has room for
  /// `size()` of them, and returns the end of what it copied.
  char* copy_to(char* out) const {
    if (kind != line_kind::pass_through) out = copy_line_number_to(copy_view(out, file));
    return copy_view(out, rest);
  }
  /// The column of a rewritten line where the line gives one as GCC
  /// writes it, digits between the line number's colon and the next
  /// (":12:5:"); else empty. A view into the judged line.
  std::string_view column_digits() const {
    const char* const p = line_digits.data() + line_digits.size();
    const char* const limit = rest.data();
    // The rest begins with its marker's colon, so the byte at `limit` can
    // be read, and may be the colon after the column.
    if (kind == line_kind::pass_through || p + 1 >= limit || *p != ':') return {};
    const char* q = p + 1;
    while (q < limit && static_cast<unsigned char>(*q - '0') < 10) ++q;
    if (q == p + 1 || *q != ':') return {};
    return std::string_view(p + 1, static_cast<std::size_t>(q - p - 1));
  }
  /// Copies "(" line number "," column ") " to `out`, the column left out
  /// when `column` is empty, and returns the end of what it copied.
  char* copy_position_to(char* out, std::string_view column) const {
    if (column.empty()) return copy_line_number_to(out);
    *out++ = '(';
    if (negative) *out++ = '-';
    out = copy_view(out, line_digits);
    *out++ = ',';
    out = copy_view(out, column);
    *out++ = ')';
    *out++ = ' ';
    return out;
  }
  /// Copies what a rewritten line has between its name and its rest,
  /// "(" line number ") ", to `out` and returns the end of what it copied.
  /// It may write up to five bytes more, where the rest is to follow.
  char* copy_line_number_to(char* out) const {
    *out++ = '(';
    if (negative) *out++ = '-';
    if (line_digits.size() <= 8) {
      // The digits are followed in the line by the message's colon and the
      // marker, so eight bytes can be read, and one copy of eight bytes is
      // cheaper than a byte at a time.
      std::memcpy(out, line_digits.data(), 8);
      out += line_digits.size();
    } else {
      out = copy_view(out, line_digits);
    }
    *out++ = ')';
    *out++ = ' ';
    return out;
  }

 private:
  static char* copy_view(char* out, std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
  }
};

/// Judges one line (its line feed, where it has one, included) and says what
/// to write for it. Never fails: every line yields one of the three kinds.
rewrite_result rewrite_line(std::string_view line);

/// rewrite_line for a line with one line feed at most, at its end, told
/// what find_marked_lines found in all of it: its first colon, first marker
/// and first warning marker (or how far it holds none), at their places in
/// `found` less `start`. The judged bytes may end before any of them. The
/// same judgement, with no second search for what is known already.
rewrite_result rewrite_line(std::string_view line, const marked_line& found, std::size_t start);

#endif  // VSDIAG_REWRITE_H_
