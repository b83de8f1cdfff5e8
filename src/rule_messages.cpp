#include "rule_messages.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}
inline bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && std::memcmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// The English, as the tools' sources have it; make's directory lines also
// in the quotes of make before 4.0.
constexpr kind_marker no_kinds[1] = {};
constexpr std::string_view english_linker_errors[] = {
    "undefined reference to `", "more undefined references to `", "multiple definition of `",
    "relocation truncated to fit: ", "dangerous relocation: ", "reloc refers to symbol `",
    "prohibited cross reference from ",
};
constexpr function_line english_function_lines[] = {{": in function `", "':"}};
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
constexpr std::string_view english_kept_going[] = {
    "%sNo rule to make target '%s'%s",
    "%sNo rule to make target '%s', needed by '%s'%s",
};

template <class T, std::size_t n>
constexpr message_table<T> all_of(const T (&entries)[n]) {
  return {entries, n};
}

constexpr language_messages english = {
    "en",
    {no_kinds, 0},
    all_of(english_linker_errors),
    all_of(english_function_lines),
    all_of(english_directory_lines),
    all_of(english_stops),
    all_of(english_kept_going),
};

// The conversion of a format directive at the start of `format` ('s' or
// 'u', with or without a position: %s, %2$s), and its length; 0 when none.
std::size_t directive_at(std::string_view format, char* conversion) {
  if (format.size() < 2 || format[0] != '%') return 0;
  std::size_t at = 1;
  while (at < format.size() && is_digit(format[at])) ++at;
  if (at > 1) {
    if (at >= format.size() || format[at] != '$') return 0;
    ++at;
  }
  if (at >= format.size() || (format[at] != 's' && format[at] != 'u')) return 0;
  *conversion = format[at];
  return at + 1;
}

}  // namespace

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
      const std::string_view next = format.substr(0, format.find('%'));
      const std::size_t slot = (*count)++;
      if (next.empty()) {  // the format's end, or another directive at once
        if (!format.empty()) return false;
        captures[slot] = text;
        return true;
      }
      // Each place where the literal text after it stands, first to last.
      for (std::size_t at = text.find(next); at != std::string_view::npos; at = text.find(next, at + 1)) {
        captures[slot] = text.substr(0, at);
        std::size_t later = *count;
        if (match_format(format, text.substr(at), captures, &later)) {
          *count = later;
          return true;
        }
      }
      return false;
    }
  }
  return text.empty();
}


language_list catalog_languages() {
  language_list languages;
  for (std::size_t i = 0; i < translated_language_count; ++i)
    languages.emplace_back(translated_languages[i].language);
  return languages;
}

rule_messages::rule_messages() : spoken_{&english}, count_(1) {}

rule_messages::rule_messages(const language_list& languages) : rule_messages() {
  const language_messages* const first = translated_languages;
  const language_messages* const last = translated_languages + translated_language_count;
  for (const std::string& name : languages) {
    // The tables are sorted by name.
    const language_messages* m = std::lower_bound(
        first, last, name, [](const language_messages& l, const std::string& n) { return l.language < n; });
    if (m == last || m->language != name || std::find(begin(), end(), m) != end()) continue;
    spoken_[count_++] = m;
  }
}

const kind_marker* rule_messages::kind_at(std::string_view text) const {
  if (text.empty()) return nullptr;
  for (const language_messages* l : *this)
    for (const kind_marker& k : l->kinds)
      if (k.text[0] == text[0] && starts_with(text, k.text)) return &k;
  return nullptr;
}

bool rule_messages::is_linker_error(std::string_view text) const {
  const std::string_view words = skip_separator(text);
  if (words.size() == text.size() || words.empty()) return false;
  for (const language_messages* l : *this)
    for (const std::string_view w : l->linker_errors)
      if (w[0] == words[0] && starts_with(words, w)) return true;
  return false;
}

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

bool rule_messages::is_function_line(std::string_view body) const {
  for (const language_messages* l : *this)
    for (const function_line& f : l->function_lines)
      if (ends_with(body, f.end) && body.find(f.middle) != std::string_view::npos) return true;
  return false;
}

bool rule_messages::match_directory_line(std::string_view words, std::string_view line, std::string_view* folder,
                                         bool* entering) const {
  if (words.empty()) return false;
  for (const language_messages* l : *this) {
    for (const directory_line& f : l->directory_lines) {
      std::string_view captures[3];
      std::size_t count = 0;
      if (!starts_with(words, f.words) || !match_format(f.format, line, captures, &count)) continue;
      *folder = captures[count - 1];
      *entering = f.entering;
      return true;
    }
  }
  return false;
}
