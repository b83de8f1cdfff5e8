#include "rule_messages.h"

#include <cstring>
#include <vector>

#include "translations.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}
inline bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && std::memcmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// Takes the leading format directives that stand for a program's name or a
// place ("%X%P: %C: ") off one of ld's messages, with their separators.
std::string_view skip_directives(std::string_view s) {
  for (;;) {
    const std::string_view before = s;
    for (const std::string_view d : {"%X", "%P", "%C", "%D", "%H", "%pB", "%B"})
      if (starts_with(s, d)) s.remove_prefix(d.size());
    s = skip_separator(s);
    if (s == before) return s;
  }
}

// The text of `s` up to its first format directive or line feed.
std::string_view literal_start(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] != '%' && s[n] != '\n') ++n;
  return s.substr(0, n);
}

// A line of make's that says in which folder it runs, old quotes and new:
// %s the program or the folder, %u make's level.
struct directory_format {
  std::string_view words;   // what follows the program's name, up to the folder
  std::string_view format;  // the whole line
  bool entering;
};

// ld's line that names the function in which the errors below it are.
struct function_line {
  std::string_view middle;  // ": in function `"
  std::string_view end;     // "':"
};

// What the rules recognise, English and in every language of the
// catalogs, each kept by the first byte of its words so that a line is
// compared with the few that may match.
struct messages {
  std::vector<kind_marker> kinds[256];
  std::vector<std::string_view> linker[256];  // the words of ld's errors at a place
  std::vector<directory_format> directories[256];
  std::vector<function_line> functions;
  std::vector<std::string_view> stops;       // how make ends an error that stops it
  std::vector<std::string_view> kept_going;  // its errors that -k goes on after, as formats

  static std::size_t key(std::string_view words) { return static_cast<unsigned char>(words[0]); }
  void add_linker(std::string_view words) {
    if (!words.empty()) linker[key(words)].push_back(words);
  }
  void add_directory(std::string_view format, bool entering) {
    std::string_view after_name = format.substr(2);  // "%s"
    if (starts_with(after_name, "[%u]")) after_name.remove_prefix(4);
    const std::string_view words = literal_start(skip_separator(after_name));
    if (!words.empty()) directories[key(words)].push_back({words, format, entering});
  }
};

constexpr directory_format english_directory_lines[] = {
    {{}, "%s: Entering directory '%s'", true},  {{}, "%s[%u]: Entering directory '%s'", true},
    {{}, "%s: Leaving directory '%s'", false},  {{}, "%s[%u]: Leaving directory '%s'", false},
    {{}, "%s: Entering directory `%s'", true},  {{}, "%s[%u]: Entering directory `%s'", true},
    {{}, "%s: Leaving directory `%s'", false},  {{}, "%s[%u]: Leaving directory `%s'", false},
};

constexpr std::string_view english_linker_errors[] = {
    "undefined reference to `", "more undefined references to `", "multiple definition of `",
    "relocation truncated to fit: ", "dangerous relocation: ", "reloc refers to symbol `",
    "prohibited cross reference from ",
};

messages gather_messages() {
  messages m;
  for (const std::string_view words : english_linker_errors) m.add_linker(words);
  m.functions.push_back({": in function `", "':"});
  for (const directory_format& f : english_directory_lines) m.add_directory(f.format, f.entering);
  m.stops.push_back(".  Stop.");
  m.kept_going.push_back("%sNo rule to make target '%s'%s");
  m.kept_going.push_back("%sNo rule to make target '%s', needed by '%s'%s");
  for (std::size_t i = 0; i < translated_message_count; ++i) {
    const translated_message& t = translated_messages[i];
    std::string_view text = t.text;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const std::string_view english = t.english;
    if (t.source == message_source::gcc) {
      if (text == english) continue;  // English already
      const std::string_view kind = english.substr(0, english.size() - 2);
      if (!text.empty()) m.kinds[messages::key(text)].push_back({text, kind});
    } else if (t.source == message_source::ld) {
      if (english.find("n function `") != std::string_view::npos) {
        std::string_view rest = text;
        for (const std::string_view d : {"%pB", "%B"})
          if (starts_with(rest, d)) rest.remove_prefix(d.size());
        const std::size_t symbol = rest.find('%');
        if (symbol == std::string_view::npos) continue;
        std::string_view after = rest.substr(symbol + 1);
        after.remove_prefix(after.find_first_not_of("pT") == std::string_view::npos ? after.size()
                                                                                      : after.find_first_not_of("pT"));
        m.functions.push_back({rest.substr(0, symbol), after});
      } else {
        // The English words after the place say which of ld's errors it is.
        const std::string_view words = literal_start(skip_directives(english));
        for (const std::string_view e : english_linker_errors) {
          if (!words.empty() && (starts_with(e, trim_separator_end(words)) || starts_with(words, e))) {
            m.add_linker(literal_start(skip_directives(text)));
            break;
          }
        }
      }
    } else if (ends_with(english, "directory '%s'\n")) {
      m.add_directory(text, ends_with(english, "Entering directory '%s'\n"));
    } else if (english == ".  Stop.\n") {
      m.stops.push_back(text);
    } else if (starts_with(english, "%sNo rule to make target")) {
      // German make breaks this one in two lines: the first is the error.
      m.kept_going.push_back(text.substr(0, text.find('\n')));
    }
  }
  return m;
}

const messages& known_messages() {
  static const messages m = gather_messages();
  return m;
}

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


// GCC's kind marker that `text` begins with, or null.
const kind_marker* kind_at(std::string_view text) {
  if (text.empty()) return nullptr;
  for (const kind_marker& k : known_messages().kinds[messages::key(text)])
    if (starts_with(text, k.text)) return &k;
  return nullptr;
}

// Whether `text`, what follows a place, begins with the words of one of
// ld's errors.
bool is_linker_error(std::string_view text) {
  const std::string_view words = skip_separator(text);
  if (words.size() == text.size() || words.empty()) return false;
  for (const std::string_view w : known_messages().linker[messages::key(words)])
    if (starts_with(words, w)) return true;
  return false;
}

// Whether `text`, what make wrote after its "*** ", is one of its errors:
// one that stops it, or one that -k goes on after.
bool is_make_error(std::string_view text) {
  for (const std::string_view stop : known_messages().stops)
    if (ends_with(text, stop)) return true;
  for (const std::string_view format : known_messages().kept_going) {
    std::string_view captures[4];
    std::size_t count = 0;
    if (match_format(format, text, captures, &count)) return true;
  }
  return false;
}

bool is_function_line(std::string_view body) {
  for (const function_line& f : known_messages().functions)
    if (ends_with(body, f.end) && body.find(f.middle) != std::string_view::npos) return true;
  return false;
}

bool match_directory_line(std::string_view words, std::string_view line, std::string_view* folder,
                          bool* entering) {
  if (words.empty()) return false;
  for (const directory_format& f : known_messages().directories[messages::key(words)]) {
    std::string_view captures[3];
    std::size_t count = 0;
    if (!starts_with(words, f.words) || !match_format(f.format, line, captures, &count)) continue;
    *folder = captures[count - 1];
    *entering = f.entering;
    return true;
  }
  return false;
}
