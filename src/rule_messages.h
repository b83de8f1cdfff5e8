// The messages of GCC, GNU ld and GNU make that vsdiag-run's rules read,
// in English and as the message catalogs translate them, with the ways
// the rules look them up.
#ifndef VSDIAG_RULE_MESSAGES_H_
#define VSDIAG_RULE_MESSAGES_H_

#include <cstddef>
#include <string_view>

/// `s` without the bytes that the tools put before a message after a
/// colon: blanks, colons, French no-break spaces, Chinese full-width colons.
std::string_view skip_separator(std::string_view s);
/// `s` without the blanks and no-break spaces at its end.
std::string_view trim_separator_end(std::string_view s);

/// Matches `text` against a message format of make's: %s stands for any
/// text, %u for digits; the captures are in the order the line has them.
bool match_format(std::string_view format, std::string_view text, std::string_view* captures, std::size_t* count);

/// A GCC marker of a diagnostic's kind, as a catalog translates it.
struct kind_marker {
  std::string_view text;     // "Fehler: "
  std::string_view english;  // "error"
};

/// GCC's translated kind marker that `text` begins with, or null.
const kind_marker* kind_at(std::string_view text);
/// Whether `text`, what follows a place, begins with the words of one of
/// ld's errors.
bool is_linker_error(std::string_view text);
/// Whether `text`, what make wrote after its "*** ", is one of its errors:
/// one that stops it, or one that -k goes on after.
bool is_make_error(std::string_view text);
/// Whether `body` is ld's line that names the function of the errors below.
bool is_function_line(std::string_view body);
/// Whether `line` is make's directory line; `words` is what follows the
/// program's name and its separator. Sets the folder and which way.
bool match_directory_line(std::string_view words, std::string_view line, std::string_view* folder,
                          bool* entering);

#endif  // VSDIAG_RULE_MESSAGES_H_
