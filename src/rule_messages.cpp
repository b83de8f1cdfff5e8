/*
 * Tells by their words what lines of the linker, make and GCC are, in English and in the
 * translated languages asked for. The wordings are plain tables, one language_messages per
 * language; a rule_messages object keeps pointers to the chosen ones, English first, and its
 * queries walk them in that order and stop at the first match. The constructors must run
 * note_context_words once the languages are in place, since include_words_at and
 * begins_context_line read the include words and first bytes it gathers. Views that a query hands
 * back point into the caller's line and last no longer than its bytes.
 */
#include "rule_messages.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The size test comes first, so that memcmp never reads past a short text. An empty prefix matches
// every text.
inline bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}
inline bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && std::memcmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// The English, as the tools' sources have it; make's directory lines also
// in the quotes of make before 4.0.
constexpr kind_marker no_kinds[1] = {};
// No entry may be empty: is_linker_error reads the first byte of each before it compares the rest.
constexpr std::string_view english_linker_errors[] = {
    "undefined reference to `", "more undefined references to `", "multiple definition of `",
    "relocation truncated to fit: ", "dangerous relocation: ", "reloc refers to symbol `",
    "prohibited cross reference from ",
};
constexpr function_line english_function_lines[] = {{": in function `", "':"}};
// The words are a quick test on the message part, while the format has to match the whole line,
// the program's name included. The flag tells entering from leaving.
constexpr directory_line english_directory_lines[] = {
    {"Entering directory '", "%s: Entering directory '%s'", true},
    {"Entering directory '", "%s[%u]: Entering directory '%s'", true},
    {"Leaving directory '", "%s: Leaving directory '%s'", false},
    {"Leaving directory '", "%s[%u]: Leaving directory '%s'", false},
    {"Entering directory `", "%s: Entering directory `%s'", true},
    {"Entering directory `", "%s[%u]: Entering directory `%s'", true},
    {"Leaving directory `", "%s: Leaving directory `%s'", false},
    {"Leaving directory `", "%s[%u]: Leaving directory `%s'", false},
};
constexpr std::string_view english_stops[] = {".  Stop."};
// Matched against the whole line by match_format. is_make_error has room for four captures, which
// the second format uses up.
constexpr std::string_view english_kept_going[] = {
    "%sNo rule to make target '%s'%s",
    "%sNo rule to make target '%s', needed by '%s'%s",
};

// GCC's context lines; "required from here" is also one of the words
// before a template's name.
constexpr std::string_view include_start = "In file included from";
constexpr std::string_view include_next = "                 from";
// The English text on the left is the key by which the code knows what an entry is, in whatever
// language; the text on the right is what a line is compared with. In English the two are equal.
constexpr context_words english_context_lines[] = {
    {include_start, include_start},
    {include_next, include_next},
    {"required from here", "required from here"},
    {"recursively required from here", "recursively required from here"},
};
// The empty end matches any line, so in English the place runs up to the line's final colon.
constexpr inlined_line english_inlined_lines[] = {{"    inlined from ", " at ", ""}};
constexpr std::string_view english_required_from[] = {
    "required from ", "recursively required from ", "required by substitution of ",
    "recursively required by substitution of ",
};

// The count comes from the array's type, so a table can gain an entry without a number to keep in
// step.
template <class T, std::size_t n>
constexpr message_table<T> all_of(const T (&entries)[n]) {
  return {entries, n};
}

// The kinds are empty by their count of 0; no_kinds has one element just because an array cannot
// have none, and kind_at must not look at it.
constexpr language_messages english = {
    "en",
    {no_kinds, 0},
    all_of(english_linker_errors),
    all_of(english_function_lines),
    all_of(english_directory_lines),
    all_of(english_stops),
    all_of(english_kept_going),
    all_of(english_context_lines),
    all_of(english_inlined_lines),
    all_of(english_required_from),
};

std::string_view without_leading_blanks(std::string_view s) {
  const std::size_t words = s.find_first_not_of(' ');
  return words == std::string_view::npos ? std::string_view() : s.substr(words);
}

// The conversion of a format directive at the start of `format` ('s' or
// 'u', with or without a position: %s, %2$s), and its length; 0 when none.
std::size_t directive_at(std::string_view format, char* conversion) {
  if (format.size() < 2 || format[0] != '%') return 0;
  std::size_t at = 1;
  while (at < format.size() && is_digit(format[at])) ++at;
  // Digits are a position only when a dollar sign follows: "%2$s" is a directive, "%2s" is not.
  if (at > 1) {
    if (at >= format.size() || format[at] != '$') return 0;
    ++at;
  }
  if (at >= format.size() || (format[at] != 's' && format[at] != 'u')) return 0;
  *conversion = format[at];
  // `at` is the index of the conversion letter, so the length is one more: 2 for "%s", 4 for
  // "%2$s".
  return at + 1;
}

}  // namespace

// Takes off any run of separators, in any mix. The longer ones are compared and removed whole, so
// a character that merely shares their first byte stays intact.
std::string_view skip_separator(std::string_view s) {
  for (;;) {
    if (!s.empty() && (s[0] == ' ' || s[0] == ':')) {
      s.remove_prefix(1);
    } else if (starts_with(s, "\xc2\xa0")) {
      s.remove_prefix(2);
    } else if (starts_with(s, "\xef\xbc\x9a")) {
      s.remove_prefix(3);
    } else {
      return s;
    }
  }
}
// Unlike skip_separator this leaves a colon in place.
std::string_view trim_separator_end(std::string_view s) {
  for (;;) {
    if (!s.empty() && s.back() == ' ') {
      s.remove_suffix(1);
    } else if (ends_with(s, "\xc2\xa0")) {
      s.remove_suffix(2);
    } else {
      return s;
    }
  }
}

// Matches `text` against a message format of make's: %s stands for any
// text, %u for digits; the captures are in the order the line has them.
bool match_format(std::string_view format, std::string_view text, std::string_view* captures, std::size_t* count) {
  // Literal bytes and %u are matched in one pass; %s tries each possible end and recurses for the
  // rest of the format. `captures` needs a slot for every directive. After a failure `*count` may
  // have moved and slots may be filled, so callers start each format with a count of 0.
  while (!format.empty()) {
    char conversion = 0;
    const std::size_t directive = directive_at(format, &conversion);
    if (directive == 0) {
      if (text.empty() || text[0] != format[0]) return false;
      format.remove_prefix(1);
      text.remove_prefix(1);
    } else if (conversion == 'u') {
      std::size_t n = 0;
      while (n < text.size() && is_digit(text[n])) ++n;
      if (n == 0) return false;
      captures[(*count)++] = text.substr(0, n);
      format.remove_prefix(directive);
      text.remove_prefix(n);
    } else {
      format.remove_prefix(directive);
      // The literal text up to the next directive, or to the format's end when there is none.
      const std::string_view next = format.substr(0, format.find('%'));
      const std::size_t slot = (*count)++;
      if (next.empty()) {  // the format's end, or another directive at once
        // With no literal between two directives nothing would tell where the first one's text
        // ends, so such a format matches nothing.
        if (!format.empty()) return false;
        captures[slot] = text;
        return true;
      }
      // Each place where the literal text after it stands, first to last.
      for (std::size_t at = text.find(next); at != std::string_view::npos; at = text.find(next, at + 1)) {
        captures[slot] = text.substr(0, at);
        // Each try counts from a copy, so a failed one leaves the later slots to be filled afresh
        // by the next.
        std::size_t later = *count;
        // The rest of the text still begins with the literal, which the recursion consumes. For
        // "'%s'" on "'it's'" the first try captures "it" and fails on the "s'" left over; the
        // second captures "it's" and succeeds.
        if (match_format(format, text.substr(at), captures, &later)) {
          *count = later;
          return true;
        }
      }
      return false;
    }
  }
  // Text left over after the format's end is a mismatch.
  return text.empty();
}


language_list catalog_languages() {
  language_list languages;
  for (std::size_t i = 0; i < translated_language_count; ++i)
    languages.emplace_back(translated_languages[i].language);
  return languages;
}

rule_messages::rule_messages() : spoken_{&english}, count_(1) { note_context_words(); }

// Delegating puts English in the first slot, so a translated table is asked only after it. Names
// without a table are skipped silently.
rule_messages::rule_messages(const language_list& languages) : rule_messages() {
  const language_messages* const first = translated_languages;
  const language_messages* const last = translated_languages + translated_language_count;
  for (const std::string& name : languages) {
    // The tables are sorted by name.
    const language_messages* m = std::lower_bound(
        first, last, name, [](const language_messages& l, const std::string& n) { return l.language < n; });
    // lower_bound gives the first name not less than the wanted one, which may be another language
    // or the end, hence both tests. The search through the chosen tables drops repeats, so count_
    // cannot pass translated_language_count + 1 however long the list is.
    if (m == last || m->language != name || std::find(begin(), end(), m) != end()) continue;
    spoken_[count_++] = m;
  }
  note_context_words();
}

// Runs twice when languages are given: first for English alone, then for all. The include slots
// are filled again from 0; the first-byte bits are only ever added, which does no harm as English
// stays among the languages.
void rule_messages::note_context_words() {
  include_count_ = 0;
  const auto note = [this](std::string_view text) {
    if (text.empty()) return;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    // One bit for each byte value, in words of 64: 'I' is 73 in ASCII, so it sets bit 9 of word 1.
    context_first_bytes_[c / 64] |= std::uint64_t{1} << (c % 64);
  };
  for (const language_messages* l : *this) {
    for (const context_words& c : l->context_lines) {
      if (c.english == include_start) {
        note(c.text);
        if (include_count_ < max_include_words) include_starts_[include_count_] = c.text;
      }
      // Kept without its indent, because include_words_at skips the line's blanks before it
      // compares.
      if (c.english == include_next && include_count_ < max_include_words)
        include_nexts_[include_count_] = without_leading_blanks(c.text);
    }
    // One slot per language, even if it has no such words; include_words_at passes over an empty
    // text.
    if (include_count_ < max_include_words) ++include_count_;
    for (const inlined_line& f : l->inlined_lines) note(f.prefix);
  }
}

// Where one marker's text is the start of another's, the one listed first wins. Marker texts must
// not be empty, as their first byte is read. Comparing that byte first spares most calls of
// starts_with.
const kind_marker* rule_messages::kind_at(std::string_view text) const {
  if (text.empty()) return nullptr;
  for (const language_messages* l : *this)
    for (const kind_marker& k : l->kinds)
      if (k.text[0] == text[0] && starts_with(text, k.text)) return &k;
  return nullptr;
}

bool rule_messages::is_linker_error(std::string_view text) const {
  const std::string_view words = skip_separator(text);
  // An equal size means that no separator was skipped. The words count only after one: ":
  // undefined reference to `f'" is an error, the same text without the colon is not.
  if (words.size() == text.size() || words.empty()) return false;
  for (const language_messages* l : *this)
    for (const std::string_view w : l->linker_errors)
      if (w[0] == words[0] && starts_with(words, w)) return true;
  return false;
}

// Tries the cheap test of the line's end in all languages before the formats, whose matching may
// have to search back and forth.
bool rule_messages::is_make_error(std::string_view text) const {
  for (const language_messages* l : *this)
    for (const std::string_view stop : l->stops)
      if (ends_with(text, stop)) return true;
  for (const language_messages* l : *this) {
    for (const std::string_view format : l->kept_going) {
      std::string_view captures[4];
      std::size_t count = 0;
      if (match_format(format, text, captures, &count)) return true;
    }
  }
  return false;
}

// Takes "a.o: in function `main':", for instance: the end is tested first, as it is cheaper than
// searching for the middle.
bool rule_messages::is_function_line(std::string_view body) const {
  for (const language_messages* l : *this)
    for (const function_line& f : l->function_lines)
      if (ends_with(body, f.end) && body.find(f.middle) != std::string_view::npos) return true;
  return false;
}

// The folder of a directory line that `format` matches, when the format is
// "%s: " then the words, then the folder, then a tail without directives,
// and `words` follows ": " in the line: what match_format would capture,
// taken at once. False when the format or the line is of another shape.
bool match_plain_directory_line(const directory_line& f, std::string_view words, std::string_view line,
                                std::string_view* folder) {
  constexpr std::string_view head = "%s: ";
  const std::string_view format = f.format;
  // The head must be known to be there before compare, which throws when its start lies past the
  // format's end.
  if (!starts_with(format, head) || format.compare(head.size(), f.words.size(), f.words) != 0) return false;
  const std::string_view rest = format.substr(head.size() + f.words.size());
  // A second directive, or a format such as "%s[%u]: ..." that fails the head test above, is left
  // to match_format.
  if (!starts_with(rest, "%s") || rest.find('%', 2) != std::string_view::npos) return false;
  const std::string_view tail = rest.substr(2);
  // `words` is the end of `line` when the rules ask; otherwise no shape is known.
  const std::less<const char*> before;
  // std::less orders any two pointers, where a plain < on pointers into different buffers gives no
  // dependable answer. The two bytes before `words` must lie in the line, as they are read below.
  if (before(words.data(), line.data() + 2) || before(line.data() + line.size(), words.data() + words.size()))
    return false;
  const std::size_t at = static_cast<std::size_t>(words.data() - line.data());
  // The sizes are compared before the tail, so the subtraction cannot wrap. For "make: Entering
  // directory '/src'" the tail is "'" and the folder "/src".
  if (line[at - 2] != ':' || line[at - 1] != ' ' || words.size() < f.words.size() + tail.size() ||
      words.compare(words.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  *folder = words.substr(f.words.size(), words.size() - f.words.size() - tail.size());
  return true;
}

// `folder` and `entering` are set only when the result is true.
bool rule_messages::match_directory_line(std::string_view words, std::string_view line, std::string_view* folder,
                                         bool* entering) const {
  if (words.empty()) return false;
  for (const language_messages* l : *this) {
    for (const directory_line& f : l->directory_lines) {
      if (!starts_with(words, f.words)) continue;
      // The name before ": " is not looked at, since %s takes any text; "make[2]" passes here just
      // as "make" does.
      if (match_plain_directory_line(f, words, line, folder)) {
        *entering = f.entering;
        return true;
      }
      // Room for name, level and folder; no format may have more than three directives. The folder
      // has to be the last of them, as the last capture is what is returned.
      std::string_view captures[3];
      std::size_t count = 0;
      if (!match_format(f.format, line, captures, &count)) continue;
      *folder = captures[count - 1];
      *entering = f.entering;
      return true;
    }
  }
  return false;
}

std::string_view rule_messages::include_words_at(std::string_view body, bool continued) const {
  // The lines after the first are indented to the first's words, so the
  // blanks' count depends on the language; the words are what tell.
  std::size_t blanks = 0;
  if (continued) {
    while (blanks < body.size() && body[blanks] == ' ') ++blanks;
    // Without an indent the line cannot continue an include list.
    if (blanks == 0) return {};
  }
  const std::string_view words = body.substr(blanks);
  if (words.empty()) return {};
  const std::string_view* const first = continued ? include_nexts_ : include_starts_;
  for (const std::string_view* t = first; t != first + include_count_; ++t) {
    const std::string_view text = *t;
    // The words must be followed by a blank, so a longer word with the same start does not count,
    // nor does a line that ends right after them. The size test guards the read of that blank. "
    // from b.h:2:" as a continued line yields "from".
    if (!text.empty() && text[0] == words[0] && words.size() > text.size() && words[text.size()] == ' ' &&
        starts_with(words, text))
      return words.substr(0, text.size());
  }
  return {};
}

bool rule_messages::is_required_from(std::string_view words) const {
  if (words.empty()) return false;
  for (const language_messages* l : *this) {
    for (const std::string_view w : l->required_from)
      if (w[0] == words[0] && starts_with(words, w)) return true;
    // Context words have to be the whole text, not just its start. The two include entries are
    // left out by their English keys, since they introduce files, not templates.
    for (const context_words& c : l->context_lines)
      if (c.text == words && c.english != include_start && c.english != include_next) return true;
  }
  return false;
}

bool rule_messages::match_inlined_line(std::string_view body, std::string_view* words, std::string_view* place) const {
  if (body.empty() || body.back() != ':') return false;
  const std::string_view line = body.substr(0, body.size() - 1);
  for (const language_messages* l : *this) {
    for (const inlined_line& f : l->inlined_lines) {
      // The sum of the sizes keeps the parts from overlapping in a short line.
      if (line.size() < f.prefix.size() + f.middle.size() + f.end.size() || !starts_with(line, f.prefix) ||
          !ends_with(line, f.end))
        continue;
      const std::string_view inner = line.substr(0, line.size() - f.end.size());
      // The last: a function's name may hold the words, a place's
      // name less likely.
      const std::size_t middle = inner.rfind(f.middle);
      // A middle found inside the prefix does not separate anything. For "    inlined from 'f' at
      // a.c:3:5:" the words become "inlined from 'f'" and the place "a.c:3:5".
      if (middle == std::string_view::npos || middle < f.prefix.size()) continue;
      *place = inner.substr(middle + f.middle.size());
      *words = without_leading_blanks(inner.substr(0, middle));
      return true;
    }
  }
  return false;
}

bool rule_messages::begins_context_line(std::string_view body) const {
  if (body.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(body[0]);
  // One bit test turns away lines whose first byte starts no known words. A set bit proves nothing
  // yet, so the words themselves are compared below.
  if ((context_first_bytes_[first / 64] >> (first % 64) & 1) == 0) return false;
  if (!include_words_at(body, false).empty()) return true;
  for (const language_messages* l : *this)
    for (const inlined_line& f : l->inlined_lines)
      if (starts_with(body, f.prefix)) return true;
  return false;
}
