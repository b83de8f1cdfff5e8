// The messages of GCC, GNU ld and GNU make that vsdiag-run's rules read,
// in English and in the languages the build speaks, with the ways the
// rules look them up.
#ifndef VSDIAG_RULE_MESSAGES_H_
#define VSDIAG_RULE_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "languages.h"
#include "translations.h"

/// `s` without the bytes that the tools put before a message after a
/// colon: blanks, colons, French no-break spaces, Chinese full-width colons.
std::string_view skip_separator(std::string_view s);
/// `s` without the blanks and no-break spaces at its end.
std::string_view trim_separator_end(std::string_view s);

/// Matches `text` against a message format of make's: %s stands for any
/// text, %u for digits; the captures are in the order the line has them.
bool match_format(std::string_view format, std::string_view text, std::string_view* captures, std::size_t* count);

/// Every language of the catalogs, for a reader of all of them.
language_list catalog_languages();

/// The messages in English and in some of the catalogs' languages: a few
/// pointers to the tables, so cheap to copy.
class rule_messages {
 public:
  /// English alone.
  rule_messages();
  /// English and those of `languages` that the catalogs have; the rest,
  /// and repeats, are ignored.
  explicit rule_messages(const language_list& languages);

  /// GCC's translated kind marker that `text` begins with, or null. The
  /// English markers are not among them: vsdiag's rule reads those.
  const kind_marker* kind_at(std::string_view text) const;
  /// Whether `text`, what follows a place, begins with the words of one of
  /// ld's errors.
  bool is_linker_error(std::string_view text) const;
  /// Whether `text`, what make wrote after its "*** ", is one of its
  /// errors: one that stops it, or one that -k goes on after.
  bool is_make_error(std::string_view text) const;
  /// Whether `body` is ld's line that names the function of the errors below.
  bool is_function_line(std::string_view body) const;
  /// Whether `line` is make's directory line; `words` is what follows the
  /// program's name and its separator. Sets the folder and which way.
  bool match_directory_line(std::string_view words, std::string_view line, std::string_view* folder,
                            bool* entering) const;

  /// The words of GCC's include site that `body` begins with, a blank
  /// after them: the first line's, "In file included from", or when
  /// `continued` the next lines', "from" after blanks however many. The
  /// words as `body` holds them, without the blanks before; empty if none.
  std::string_view include_words_at(std::string_view body, bool continued) const;
  /// Whether `words`, what follows ":   " after a place, are a line of
  /// GCC's instantiation chain: "required from here", "required from 'f'".
  bool is_required_from(std::string_view words) const;
  /// Whether `body` is GCC's "    inlined from 'f' at PLACE:"; sets the
  /// words before the place, without the blanks ("inlined from 'f'"),
  /// and the place, whatever it holds.
  bool match_inlined_line(std::string_view body, std::string_view* words, std::string_view* place) const;
  /// Whether `body` may be the first line of GCC's context above a
  /// diagnostic that no place begins: an include site or an inlining site.
  bool begins_context_line(std::string_view body) const;

  /// The languages read, English first.
  const language_messages* const* begin() const { return spoken_; }
  const language_messages* const* end() const { return spoken_ + count_; }

 private:
  void note_context_words();
  const language_messages* spoken_[max_translated_languages + 1];
  std::size_t count_ = 0;
  // The bytes that the first line of a context may begin with, a bit each:
  // most lines are told apart by their first byte alone.
  std::uint64_t context_first_bytes_[4] = {};
  // The words of GCC's include sites in each language read, the first
  // line's and the next lines' (without their blanks), an empty one where
  // a language has none.
  static constexpr std::size_t max_include_words = max_translated_languages + 1;
  std::string_view include_starts_[max_include_words];
  std::string_view include_nexts_[max_include_words];
  std::size_t include_count_ = 0;
};

#endif  // VSDIAG_RULE_MESSAGES_H_
