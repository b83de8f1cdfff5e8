#include "build_rules.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "bits.h"
#include "filter_loop.h"
#include "rule_messages.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}
inline bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && std::memcmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

std::string_view digits_at(std::string_view s, std::size_t at) {
  std::size_t end = at;
  while (end < s.size() && is_digit(s[end])) ++end;
  return s.substr(at, end - at);
}

// The colon that ends the name at the start of `text`: the first, or the
// next after a drive's (C:\src, C:/src).
std::size_t name_end(std::string_view text, std::size_t colon) {
  if (colon == 1 && is_letter(text[0]) && text.size() > 2 && (text[2] == '/' || text[2] == '\\'))
    colon = text.find(':', 2);
  return colon;
}
std::size_t name_end(std::string_view text) { return name_end(text, text.find(':')); }

bool is_absolute(std::string_view name) {
  return starts_with(name, "/") || starts_with(name, "\\") ||
         (name.size() > 2 && is_letter(name[0]) && name[1] == ':' && (name[2] == '/' || name[2] == '\\'));
}

// Whether the bytes before a line's first colon can be a name the tool
// wrote there: nothing before it, no quote or '=' (source text, a test's
// expression), and blanks only inside a folder of an absolute name
// ("C:/Program Files/x/ld.exe"), never in the last part.

// What the bytes of a name are to the tests: one look a byte, the kinds
// seen gathered as bits.
enum name_byte : unsigned char { other_byte, never_byte, blank_byte, slash_byte, colon_byte };
struct name_bytes {
  name_byte of[256] = {};
  constexpr name_bytes() {
    // No name that a tool writes holds these.
    for (const char c : {'"', '\'', '`', '=', '\t', '|'}) of[static_cast<unsigned char>(c)] = never_byte;
    of[static_cast<unsigned char>(' ')] = blank_byte;
    of[static_cast<unsigned char>('/')] = of[static_cast<unsigned char>('\\')] = slash_byte;
    of[static_cast<unsigned char>(':')] = colon_byte;
  }
};
constexpr name_bytes name_byte_of;
constexpr unsigned bit(name_byte b) { return 1u << b; }

unsigned kinds_of_bytes(std::string_view name) {
  unsigned seen = 0;
  for (const char c : name) seen |= bit(name_byte_of.of[static_cast<unsigned char>(c)]);
  return seen;
}

// Whether the bytes before a line's first colon can be a name the tool
// wrote there, given the kinds of its bytes: nothing before it, no quote
// or '=' (source text, a test's expression), and blanks only inside a
// folder of an absolute name ("C:/Program Files/x/ld.exe"), never in the
// last part.
bool is_tool_written_name(std::string_view name, unsigned seen) {
  if (name.empty() || name[0] == ' ' || (seen & bit(never_byte)) != 0) return false;
  if ((seen & bit(blank_byte)) == 0) return true;
  const std::size_t slash = name.find_last_of("/\\");
  return is_absolute(name) && slash != std::string_view::npos && name.find(' ', slash) == std::string_view::npos;
}


// Whether a tool-written name reads the same to every row as it stands at
// the start of a line: no blank, and no colon but a drive's (C:/src, C:\src).
bool is_plain_name(std::string_view name, unsigned seen) {
  if (!is_tool_written_name(name, seen) || (seen & bit(blank_byte)) != 0) return false;
  if ((seen & bit(colon_byte)) == 0) return true;
  return name.size() > 2 && name[1] == ':' && is_letter(name[0]) && (name[2] == '/' || name[2] == '\\') &&
         name.find(':', 2) == std::string_view::npos;
}

// The digits at the end of `text` after a colon, taken off `text` with
// the colon; none, and `text` as it is, when it does not end so.
std::string_view take_trailing_number(std::string_view& text) {
  std::size_t k = text.size();
  while (k > 0 && is_digit(text[k - 1])) --k;
  if (k == text.size() || k == 0 || text[k - 1] != ':') return {};
  const std::string_view digits = text.substr(k);
  text = text.substr(0, k - 1);
  return digits;
}

// Where gold's "OBJECT:SOURCE:function NAME: ..." has its ":function ",
// or npos: the two names before it hold no blank.
std::size_t gold_function_at(std::string_view body) {
  const std::size_t first = body.find(':');
  if (first == std::string_view::npos || first == 0 || body.substr(0, first).find(' ') != std::string_view::npos)
    return std::string_view::npos;
  const std::size_t second = body.find(':', first + 1);
  if (second == std::string_view::npos || body.substr(second + 1, 9) != "function " ||
      body.substr(first, second - first).find(' ') != std::string_view::npos)
    return std::string_view::npos;
  return second;
}

// The tools whose own lines the rows read, by the name before the colon.
enum class program { none, other, make, ninja, ld, lld, mold };

program program_of(std::string_view name) {
  if (ends_with(name, ".exe") || ends_with(name, ".EXE")) name.remove_suffix(4);
  // Every name below ends with one of these: most names, a source file's
  // or a compiler's, are told at once.
  if (name.empty() || (name.back() != 'e' && name.back() != 'a' && name.back() != 'd' && name.back() != 'k'))
    return program::other;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name == "make" || name == "gmake" || ends_with(name, "-make")) return program::make;
  if (name == "ninja") return program::ninja;
  if (name == "mold" || name == "ld.mold") return program::mold;
  if (ends_with(name, "ld.lld") || name == "lld" || name == "lld-link" || name == "wasm-ld") return program::lld;
  if (name == "ld" || ends_with(name, "-ld") || ends_with(name, "ld.bfd") || ends_with(name, "ld.gold"))
    return program::ld;
  return program::other;
}

// How make says that a recipe, or make itself, ended by a signal: after it
// make prints no "Leaving directory" line.
constexpr std::string_view make_signal_endings[] = {"] Terminated", "] Interrupt", "] Killed", "] Hangup"};

}  // namespace

// One line, taken apart once, as every row reads it.
struct build_rules::line_view {
  std::string_view body;  // the line without its CR LF or LF
  std::string_view end;   // its CR LF or LF, or nothing
  // The program whose own line it is: its name begins the line, a colon
  // and a blank follow.
  program tool = program::none;
  std::string_view tool_name;   // as printed, without make's level
  int level = -1;               // the N of make[N], else -1
  std::string_view after_tool;  // from the blank after the name's colon
  // The place it begins with: a name, a colon and a line number.
  std::string_view file;         // empty when the line begins with none
  std::string_view line_number;  // digits
  std::string_view column;       // digits, or empty when the place has none
  std::string_view after_place;  // from the colon after the line number, or after the column
};

enum class build_rules::verdict {
  none,     // not this row's line: the next row judges it
  claimed,  // this row's line, written as it is
  entry,    // written anew, in out
  error,    // written anew, an error entry that vsdiag's rule did not count
};

namespace {

build_rules::line_view take_apart(std::string_view line, std::size_t first_colon, name_memo& names) {
  build_rules::line_view l;
  l.body = line;
  if (!l.body.empty() && l.body.back() == '\n') l.body.remove_suffix(1);
  if (!l.body.empty() && l.body.back() == '\r') l.body.remove_suffix(1);
  l.end = line.substr(l.body.size());
  const std::size_t colon = name_end(l.body, first_colon);
  if (colon == std::string_view::npos || colon == 0) return l;
  const std::string_view name = l.body.substr(0, colon);
  // A place: "src/a.c:12:5: ...".
  const std::string_view line_number = digits_at(l.body, colon + 1);
  if (!line_number.empty() && names.tool_written(name)) {
    l.file = name;
    l.line_number = line_number;
    std::size_t after = colon + 1 + line_number.size();
    if (after + 1 < l.body.size() && l.body[after] == ':' && is_digit(l.body[after + 1])) {
      l.column = digits_at(l.body, after + 1);
      after += 1 + l.column.size();
    }
    l.after_place = l.body.substr(after);
    return l;
  }
  // A program's line: "make[1]: ...", "/usr/bin/ld: ...", the French
  // "make[1] : ..." with its no-break space.
  std::string_view tool = trim_separator_end(name);
  int level = -1;
  if (!tool.empty() && tool.back() == ']') {
    const std::size_t open = tool.rfind('[');
    const std::string_view digits = open == std::string_view::npos ? std::string_view() : digits_at(tool, open + 1);
    if (!digits.empty() && open + 1 + digits.size() + 1 == tool.size() && digits.size() < 6) {
      level = 0;
      for (const char c : digits) level = level * 10 + (c - '0');
      tool = tool.substr(0, open);
    }
  }
  const std::string_view rest = l.body.substr(colon + 1);
  if (!starts_with(rest, " ") || !names.tool_written(tool)) return l;
  l.tool = program_of(tool);
  l.tool_name = tool;
  l.level = level;
  l.after_tool = rest;
  return l;
}

}  // namespace

// The rows, in the order they are tried; the first that claims a line
// decides it. Each is a trigger (the line's form), a claim (what it says)
// and the entry it makes, if any.
const build_rules::row build_rules::rows_[] = {
    // Lines that begin with a place, a program's name, or the tool's own
    // words; vsdiag's rewritten lines read as a program's ("a.c(1,2) : ...").
    {"lld_place", needs::lld_places, &build_rules::lld_place},
    {"rewritten", needs::rewritten, &build_rules::rewritten},
    {"fatal_error", needs::place, &build_rules::fatal_error},
    {"make_error_at_place", needs::place, &build_rules::make_error_at_place},
    {"translated_kind", needs::place, &build_rules::translated_kind},
    {"gcc_note", needs::place, &build_rules::gcc_note},
    {"gcc_required_from", needs::place, &build_rules::gcc_required_from},
    {"meson_error", needs::place, &build_rules::meson_error},
    {"ld_error_after_function", needs::after_function, &build_rules::ld_error_after_function},
    {"gold_function_error", needs::no_program, &build_rules::gold_function_error},
    // Lines that begin with the tool's own words.
    {"gcc_include_site", needs::context_words, &build_rules::gcc_include_site},
    {"gcc_inlined_from", needs::context_words, &build_rules::gcc_inlined_from},
    {"cmake_message", needs::cmake, &build_rules::cmake_message},
    {"msvc_link_error", needs::other_program, &build_rules::msvc_link_error},
    // Lines that begin with a program's name.
    {"make_error", needs::make, &build_rules::make_error},
    {"make_ended", needs::make, &build_rules::make_ended},
    {"make_recipe_failed", needs::make, &build_rules::make_recipe_failed},
    {"make_directory", needs::make, &build_rules::make_directory},
    {"ninja_directory", needs::ninja, &build_rules::ninja_directory},
    {"ninja_ended", needs::ninja, &build_rules::ninja_ended},
    {"ninja_error", needs::ninja, &build_rules::ninja_error},
    {"lld_error", needs::linker, &build_rules::lld_error},
    {"ld_function", needs::program, &build_rules::ld_function},
    {"ld_error", needs::linker, &build_rules::ld_error},
    {"linker_own_error", needs::linker, &build_rules::linker_own_error},
    {"windows_make_process", needs::other_program, &build_rules::windows_make_process},
    {"translated_program_kind", needs::other_program, &build_rules::translated_program_kind},
};
const std::size_t build_rules::row_count_ = sizeof rows_ / sizeof rows_[0];

std::size_t build_rules::row_count() { return row_count_; }
std::string_view build_rules::row_name(std::size_t row) { return rows_[row].name; }

judgement build_rules::judge_line(std::string_view line, std::string& out) {
  // The rules' input is the lines that hold a colon: every line a row
  // takes has one, and the others, which the filter does not even hand
  // over, neither claim nor end what the line before told.
  const void* colon = std::memchr(line.data(), ':', line.size());
  if (colon == nullptr) return {};
  return judge_line(line, static_cast<std::size_t>(static_cast<const char*>(colon) - line.data()), out);
}

judgement build_rules::judge_line(std::string_view line, std::size_t colon, std::string& out) {
  judgement j;
  next_line();
  // A line that begins with a blank, source text or a caret line mostly,
  // begins with neither a place nor a program's name: only GCC's context
  // lines may be one of the rows', and what the line before told.
  if (line[0] == ' ' && !before_.after_function && !before_.include_chain && !messages_.begins_context_line(line))
    return j;
  const line_view l = take_apart(line, colon, names_);
  // Only the rows whose trigger the line meets are tried, in their order.
  for (std::uint32_t candidates = rows_meeting(l); candidates != 0; candidates &= candidates - 1) {
    const row& row = rows_[lowest_bit(candidates)];
    if (row.trigger == needs::context_words && !before_.include_chain && !messages_.begins_context_line(l.body)) {
      candidates &= ~rows_needing(needs::context_words) | (candidates & (0 - candidates));  // the others too
      continue;
    }
    const std::size_t written = out.size();
    const verdict v = (this->*row.judge)(l, out);
    if (v == verdict::none) {
      if (out.size() != written) out.resize(written);
      continue;
    }
    j.row = row.name;
    j.error = v == verdict::error;
    // A failed recipe's own line is no cause for the next one.
    if (j.error && row.judge != &build_rules::make_recipe_failed) cause_listed_ = true;
    return j;
  }
  return j;
}

const name_memo::answer& name_memo::test(std::string_view name) {
  // A slot for each name, by its size and its last bytes, which tell a
  // build's names apart better than their first (the same folders).
  std::uint64_t tail = 0;
  if (name.size() >= sizeof tail) {
    std::memcpy(&tail, name.data() + name.size() - sizeof tail, sizeof tail);  // one load
  } else {
    for (const char c : name) tail = tail << 8 | static_cast<unsigned char>(c);
  }
  const std::uint64_t key = (tail ^ name.size()) * 0x9e3779b97f4a7c15ULL;
  answer& a = answers_[key >> 56 & (answer_count - 1)];
  if (name.size() == a.name.size() && std::memcmp(name.data(), a.name.data(), name.size()) == 0) return a;
  a.name.assign(name.data(), name.size());
  const unsigned seen = kinds_of_bytes(name);
  a.tool_written = is_tool_written_name(name, seen);
  a.plain = is_plain_name(name, seen);
  return a;
}

const std::array<std::uint32_t, build_rules::trigger_count> build_rules::rows_by_trigger_ = [] {
  static_assert(sizeof rows_ / sizeof rows_[0] <= 32, "a row is a bit of a 32-bit mask");
  std::array<std::uint32_t, trigger_count> masks{};
  for (std::size_t r = 0; r < row_count_; ++r) masks[static_cast<std::size_t>(rows_[r].trigger)] |= std::uint32_t{1} << r;
  return masks;
}();

std::uint32_t build_rules::rows_meeting(const line_view& l) const {
  std::uint32_t rows = 0;
  if (!l.file.empty()) rows |= rows_needing(needs::place);
  switch (l.tool) {
    case program::none:
      rows |= rows_needing(needs::no_program);
      break;
    case program::make:
      rows |= rows_needing(needs::make);
      break;
    case program::ninja:
      rows |= rows_needing(needs::ninja);
      break;
    case program::ld:
    case program::lld:
    case program::mold:
      rows |= rows_needing(needs::linker);
      break;
    case program::other:
      rows |= rows_needing(needs::other_program);
      break;
  }
  if (l.tool != program::none) {
    rows |= rows_needing(needs::program);
    if (l.tool_name.back() == ')') rows |= rows_needing(needs::rewritten);
  }
  if (!before_.lld_message.empty() && starts_with(l.body, ">>> ")) rows |= rows_needing(needs::lld_places);
  if (before_.after_function) rows |= rows_needing(needs::after_function);
  if (starts_with(l.body, "CMake ")) rows |= rows_needing(needs::cmake);
  // Asked only when a row of them is reached: most lines are claimed before.
  return rows | rows_needing(needs::context_words);
}

void build_rules::next_line() {
  // What the line before told is for this line alone.
  if (!now_.tells() && !before_.tells()) return;
  before_ = std::move(now_);
  now_ = context();
}

std::optional<std::string_view> build_rules::rewritten_name(std::string_view file, bool error, std::size_t rest_judged) {
  // The line as the "rewritten" row reads it, without taking it apart: a
  // plain name cannot read as anything else, and the row claims the line
  // when its marker lies within the judged bytes.
  if (rest_judged < (error ? 8 : 10) || !names_.plain(file)) return std::nullopt;
  next_line();
  if (error) cause_listed_ = true;  // vsdiag counts it
  if (!directories_.away()) return file;
  const std::string_view resolved = directories_.resolve(file);
  return resolved == file ? file : resolved;
}

build_rules::verdict build_rules::lld_place(const line_view& l, std::string& out) {
  if (!starts_with(l.body, ">>> ") || before_.lld_message.empty()) return verdict::none;
  now_ = before_;  // the places go on
  std::string_view where = l.body.substr(4);
  for (const std::string_view words : {std::string_view("referenced by "), std::string_view("defined at ")}) {
    if (!starts_with(where, words)) continue;
    where.remove_prefix(words.size());
    // "main.c:5 (src/main.c:5)": the name in parentheses is the fuller
    // one; it ends with the same line as the short one, which may itself
    // hold " (".
    if (!where.empty() && where.back() == ')') {
      for (std::size_t open = where.find(" ("); open != std::string_view::npos; open = where.find(" (", open + 1)) {
        const std::string_view short_name = where.substr(0, open);
        const std::string_view full = where.substr(open + 2, where.size() - open - 3);
        const std::size_t colon = short_name.rfind(':');
        if (colon != std::string_view::npos && ends_with(full, short_name.substr(colon))) {
          where = full;
          break;
        }
      }
    }
    const std::size_t colon = where.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == where.size()) return verdict::claimed;
    for (std::size_t k = colon + 1; k < where.size(); ++k)
      if (!is_digit(where[k])) return verdict::claimed;
    // A duplicate symbol is one cause at its first definition; the other
    // is the place to compare it with.
    const bool other_definition = before_.lld_duplicate && before_.lld_places > 0;
    ++now_.lld_places;
    append_entry(where.substr(0, colon), where.substr(colon + 1), {}, other_definition ? "note" : "error",
                 before_.lld_message, l.end, out);
    return other_definition ? verdict::entry : verdict::error;
  }
  return verdict::claimed;
}

build_rules::verdict build_rules::rewritten(const line_view& l, std::string& out) {
  // vsdiag's own form, "src/a.c(12) : error: x": only its name may change.
  const std::size_t close = l.body.find(") : ");
  if (close == std::string_view::npos) return verdict::none;
  const std::string_view marker = l.body.substr(close + 2);
  if (!starts_with(marker, ": warning:") && !starts_with(marker, ": error:")) return verdict::none;
  if (starts_with(marker, ": error:")) cause_listed_ = true;  // vsdiag counts it
  // "(12)", "(-3)", "(12,5)".
  std::size_t open = close;
  while (open > 0 && (is_digit(l.body[open - 1]) || l.body[open - 1] == '-' || l.body[open - 1] == ',')) --open;
  if (open == 0 || open == close || l.body[open - 1] != '(') return verdict::none;
  const std::string_view file = l.body.substr(0, open - 1);
  if (!directories_.away() || !names_.tool_written(file)) return verdict::claimed;
  const std::string_view resolved = directories_.resolve(file);
  if (resolved == file) return verdict::claimed;
  out += resolved;
  out.append(l.body.substr(open - 1));
  out.append(l.end);
  return verdict::entry;
}

build_rules::verdict build_rules::fatal_error(const line_view& l, std::string& out) {
  // GCC's and Clang's, right after the place: "a.c:1:10: fatal error: x".
  constexpr std::string_view marker = ": fatal error:";
  if (l.file.empty() || !starts_with(l.after_place, marker)) return verdict::none;
  std::string_view message = l.after_place.substr(marker.size());
  if (starts_with(message, " ")) message.remove_prefix(1);
  append_entry(l.file, l.line_number, l.column, "fatal error", message, l.end, out);
  return verdict::error;
}

build_rules::verdict build_rules::make_error_at_place(const line_view& l, std::string& out) {
  // make's: "Makefile:2: *** missing separator.  Stop."
  if (l.file.empty() || !starts_with(l.after_place, ": *** ")) return verdict::none;
  const std::string_view message = l.after_place.substr(6);
  if (!messages_.is_make_error(message)) return verdict::none;
  append_entry(l.file, l.line_number, l.column, "error", message, l.end, out);
  return verdict::error;
}

build_rules::verdict build_rules::translated_kind(const line_view& l, std::string& out) {
  // GCC's, in the user's language: "src/a.c:12:5: Fehler: ...", the
  // marker where GCC puts it, listed with the English kind.
  if (l.file.empty() || !starts_with(l.after_place, ": ")) return verdict::none;
  const kind_marker* k = messages_.kind_at(l.after_place.substr(2));
  if (k == nullptr) return verdict::none;
  append_entry(l.file, l.line_number, l.column, k->english, l.after_place.substr(2 + k->text.size()), l.end, out);
  return k->english == "warning" || k->english == "note" ? verdict::entry : verdict::error;
}

build_rules::verdict build_rules::ld_error_after_function(const line_view& l, std::string& out) {
  // ld names the function first, after its own name, and its error's place
  // follows on the next line without the name.
  if (!before_.after_function) return verdict::none;
  return linker_place(l.body, l.end, out);
}

build_rules::verdict build_rules::make_error(const line_view& l, std::string& out) {
  if (l.tool != program::make) return verdict::none;
  const std::string_view words = skip_separator(l.after_tool);
  // "*** [Makefile:35: x] Error 1": its cause is listed above it.
  if (!starts_with(words, "*** ") || starts_with(words, "*** [")) return verdict::none;
  const std::string_view message = words.substr(4);
  if (!messages_.is_make_error(message)) return verdict::none;
  if (message.size() >= 5 && ends_with(message, "Stop.")) directories_.end_level(l.level);
  out.append(l.body.data(), static_cast<std::size_t>(l.after_tool.data() - l.body.data()) - 1);
  out += ": error: ";
  out.append(message);
  out.append(l.end);
  return verdict::error;
}

build_rules::verdict build_rules::make_ended(const line_view& l, std::string&) {
  // "make[1]: *** [Makefile:2: all] Terminated": that make ends by the
  // signal without its "Leaving directory" line.
  if (l.tool != program::make || !starts_with(skip_separator(l.after_tool), "*** [")) return verdict::none;
  for (const std::string_view ending : make_signal_endings) {
    if (ends_with(l.body, ending)) {
      directories_.end_level(l.level);
      return verdict::claimed;
    }
  }
  return verdict::none;
}

build_rules::verdict build_rules::make_directory(const line_view& l, std::string&) {
  if (l.tool != program::make) return verdict::none;
  std::string_view folder;
  bool entering = false;
  if (!messages_.match_directory_line(skip_separator(l.after_tool), l.body, &folder, &entering)) return verdict::none;
  if (entering) {
    directories_.enter(folder, l.level);
  } else {
    directories_.leave(folder, l.level);
  }
  return verdict::claimed;
}

build_rules::verdict build_rules::ninja_directory(const line_view& l, std::string&) {
  if (l.tool != program::ninja) return verdict::none;
  constexpr std::string_view words = " Entering directory `";
  if (!starts_with(l.after_tool, words) || !ends_with(l.after_tool, "'")) return verdict::none;
  directories_.enter_ninja(l.after_tool.substr(words.size(), l.after_tool.size() - words.size() - 1));
  return verdict::claimed;
}

build_rules::verdict build_rules::ninja_ended(const line_view& l, std::string&) {
  if (l.tool != program::ninja) return verdict::none;
  if (!starts_with(l.after_tool, " build stopped: ") && l.after_tool != " no work to do.") return verdict::none;
  directories_.end_ninja();
  return verdict::claimed;
}

build_rules::verdict build_rules::lld_error(const line_view& l, std::string&) {
  // lld's and mold's errors, which their ">>>" places follow: an undefined
  // or duplicate symbol, a relocation out of range.
  if ((l.tool != program::lld && l.tool != program::mold) || !starts_with(l.after_tool, " error: ")) return verdict::none;
  const std::string_view message = l.after_tool.substr(8);
  now_.lld_message = std::string(message);
  now_.lld_duplicate = starts_with(message, "duplicate symbol: ");
  // mold's own line is not one that MSBuild reads as lld's is: the same
  // form, so it is; lld's is counted by its places.
  return l.tool == program::mold ? verdict::error : verdict::claimed;
}

build_rules::verdict build_rules::ld_function(const line_view& l, std::string&) {
  // ld writes it after its own name, or, before a relocation's overflow,
  // without it: "farmain.o: in function `main':".
  if ((l.tool != program::ld && l.tool != program::other) || !messages_.is_function_line(l.body))
    return verdict::none;
  now_.after_function = true;
  return verdict::claimed;
}

build_rules::verdict build_rules::ld_error(const line_view& l, std::string& out) {
  // "/usr/bin/ld: src/a.c:5: undefined reference to `f'".
  if (l.tool != program::ld) return verdict::none;
  return linker_place(skip_separator(l.after_tool), l.end, out);
}

build_rules::verdict build_rules::windows_make_process(const line_view& l, std::string& out) {
  // make for Windows, when a recipe's program is not there:
  // "process_begin: CreateProcess(NULL, cc -c a.c, ...) failed." The
  // line after it, "make (e=2): ...", gives the system's reason.
  if (l.tool != program::other || l.tool_name != "process_begin" || !starts_with(l.after_tool, " CreateProcess("))
    return verdict::none;
  out += "process_begin: error:";
  out.append(l.after_tool);
  out.append(l.end);
  return verdict::error;
}

build_rules::verdict build_rules::translated_program_kind(const line_view& l, std::string& out) {
  // A GCC program's own diagnostic in the user's language, "collect2:
  // Fehler: ...", in the English form that the consumers read; not
  // counted, as the English line is not.
  const kind_marker* k = messages_.kind_at(l.after_tool.substr(1));
  if (k == nullptr) return verdict::none;
  if (l.tool != program::other || l.tool_name.find_first_of("/\\ ") != std::string_view::npos) return verdict::none;
  out.append(l.tool_name);
  out += ": ";
  out.append(k->english);
  out += ": ";
  out.append(l.after_tool.substr(1 + k->text.size()));
  out.append(l.end);
  return verdict::entry;
}

build_rules::verdict build_rules::linker_place(std::string_view text, std::string_view end, std::string& out) {
  // No name at all, only the section: "(.text+0x17): undefined reference
  // to `main'" (the C library's start-up object, LTO's objects).
  if (starts_with(text, "(")) {
    const std::size_t close = text.find("):");
    if (close == std::string_view::npos || !messages_.is_linker_error(text.substr(close + 1))) return verdict::none;
    out += "ld: error: ";
    out.append(text);
    out.append(end);
    return verdict::error;
  }
  const std::size_t colon = name_end(text);
  if (colon == std::string_view::npos || colon == 0) return verdict::none;
  const std::string_view line_number = digits_at(text, colon + 1);
  if (!line_number.empty()) {
    // "src/a.c:5: undefined reference to `f'"; with -g, an overflow's
    // "src/a.c:5:(.text+0xc): relocation truncated to fit: ...".
    std::string_view after = text.substr(colon + 1 + line_number.size());
    if (starts_with(after, ":(")) {
      const std::size_t close = after.find(')');
      if (close == std::string_view::npos) return verdict::none;
      after.remove_prefix(close + 1);
    }
    if (!messages_.is_linker_error(after)) return verdict::none;
    const std::string_view message = skip_separator(after);
    append_entry(text.substr(0, colon), line_number, {}, "error", message, end, out);
    append_second_place(message, end, out);
    return verdict::error;
  }
  // No line: "main.c:(.text+0x5): undefined reference to `f'", where the
  // name is a source file's without its folder, or an object's; MinGW's ld
  // puts the object before it, "C:/Temp/cc1.o:main.c:(.text+0x5): ...".
  // The entry is the linker's own, as collect2's is, and names no file.
  const std::size_t section = text.find(":(", colon);
  if (section == std::string_view::npos || text.substr(0, section).find(": ") != std::string_view::npos)
    return verdict::none;
  const std::size_t close = text.find(')', section);
  if (close == std::string_view::npos || !messages_.is_linker_error(text.substr(close + 1))) return verdict::none;
  out += "ld: error: ";
  out.append(text);
  out.append(end);
  return verdict::error;
}

void build_rules::append_second_place(std::string_view message, std::string_view end, std::string& out) {
  // "multiple definition of `h'; h1.o:/p/h1.c:2: first defined here": the
  // other definition's place, on a line of its own.
  constexpr std::string_view first = ": first defined here";
  const std::size_t semicolon = message.find("; ");
  if (semicolon == std::string_view::npos || !ends_with(message, first)) return;
  std::string_view place = message.substr(semicolon + 2, message.size() - semicolon - 2 - first.size());
  const std::size_t colon = place.rfind(':');
  if (colon == std::string_view::npos) return;
  const std::string_view line_number = place.substr(colon + 1);
  if (line_number.empty() || digits_at(line_number, 0).size() != line_number.size()) return;
  place = place.substr(0, colon);
  // The object's name before the source's: "h1.o:/p/h1.c".
  const std::size_t object = name_end(place);
  if (object != std::string_view::npos && object > 0) place.remove_prefix(object + 1);
  if (!names_.tool_written(place)) return;
  append_entry(place, line_number, {}, "note", "first defined here", end, out);
}

build_rules::verdict build_rules::gcc_note(const line_view& l, std::string& out) {
  // "note.c:1:5: note: previous definition of 'code'".
  constexpr std::string_view marker = ": note: ";
  if (l.file.empty() || !starts_with(l.after_place, marker)) return verdict::none;
  append_entry(l.file, l.line_number, l.column, "note", l.after_place.substr(marker.size()), l.end, out);
  return verdict::entry;
}

build_rules::verdict build_rules::gcc_required_from(const line_view& l, std::string& out) {
  // A template's instantiation chain: "req.cpp:4:15:   required from here".
  if (l.file.empty() || !starts_with(l.after_place, ":   ")) return verdict::none;
  const std::string_view words = l.after_place.substr(4);
  if (!messages_.is_required_from(words)) return verdict::none;
  append_entry(l.file, l.line_number, l.column, "note", words, l.end, out);
  return verdict::entry;
}

build_rules::verdict build_rules::gcc_include_site(const line_view& l, std::string& out) {
  // "In file included from a.h:1," then "                 from inc.c:1:";
  // the words in the build's language are the entry's.
  std::string_view words = messages_.include_words_at(l.body, false);
  if (words.empty() && before_.include_chain) words = messages_.include_words_at(l.body, true);
  if (words.empty()) return verdict::none;
  std::string_view place = l.body.substr(words.data() + words.size() + 1 - l.body.data());
  // Japanese ends its words with a colon and a blank.
  words = trim_separator_end(words);
  if (place.empty() || (place.back() != ',' && place.back() != ':')) return verdict::none;
  place.remove_suffix(1);
  now_.include_chain = true;
  // "a.h:1", or with some options "a.h:1:5": a colon and digits at its end.
  std::string_view file = place, line_number = take_trailing_number(file), column;
  if (line_number.empty()) return verdict::claimed;
  if (const std::string_view inner = take_trailing_number(file); !inner.empty()) {
    column = line_number;
    line_number = inner;
  }
  if (!names_.tool_written(file)) return verdict::claimed;
  append_entry(file, line_number, column, "note", words, l.end, out);
  return verdict::entry;
}

build_rules::verdict build_rules::gcc_inlined_from(const line_view& l, std::string& out) {
  // "    inlined from 'main' at inl.c:9:3:", under "In function 'put',".
  std::string_view words, place;
  if (!messages_.match_inlined_line(l.body, &words, &place)) return verdict::none;
  const std::size_t colon = name_end(place);
  if (colon == std::string_view::npos || colon == 0 || !names_.tool_written(place.substr(0, colon)))
    return verdict::none;
  const std::string_view line_number = digits_at(place, colon + 1);
  std::string_view column;
  if (line_number.empty()) return verdict::none;
  const std::size_t after = colon + 1 + line_number.size();
  if (after < place.size()) {
    if (place[after] != ':') return verdict::none;
    column = digits_at(place, after + 1);
    if (after + 1 + column.size() != place.size()) return verdict::none;
  }
  append_entry(place.substr(0, colon), line_number, column, "note", words, l.end, out);
  return verdict::entry;
}

build_rules::verdict build_rules::meson_error(const line_view& l, std::string& out) {
  // "../lib/meson.build:75:0: ERROR: File x.c does not exist.": Meson's
  // column 0 is no column.
  constexpr std::string_view marker = ": ERROR: ";
  if (l.file.empty() || !starts_with(l.after_place, marker)) return verdict::none;
  append_entry(l.file, l.line_number, l.column == "0" ? std::string_view() : l.column, "error",
               l.after_place.substr(marker.size()), l.end, out);
  return verdict::error;
}

build_rules::verdict build_rules::cmake_message(const line_view& l, std::string& out) {
  // "CMake Error at lib/CMakeLists.txt:4 (add_library):", its text on the
  // lines below; the whole line is the entry's message.
  std::string_view kind;
  std::string_view rest;
  for (const auto& form : {std::pair<std::string_view, std::string_view>{"CMake Error at ", "error"},
                           {"CMake Warning at ", "warning"},
                           {"CMake Deprecation Warning at ", "warning"},
                           {"CMake Warning (dev) at ", "warning"}}) {
    if (starts_with(l.body, form.first)) {
      kind = form.second;
      rest = l.body.substr(form.first.size());
    }
  }
  if (kind.empty() || !ends_with(rest, ":")) return verdict::none;
  const std::size_t open = rest.rfind(" (");
  const std::string_view place = rest.substr(0, open == std::string_view::npos ? rest.size() - 1 : open);
  const std::size_t colon = place.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return verdict::none;
  const std::string_view line_number = place.substr(colon + 1);
  if (line_number.empty() || digits_at(line_number, 0).size() != line_number.size() ||
      !names_.tool_written(place.substr(0, colon)))
    return verdict::none;
  append_entry(place.substr(0, colon), line_number, {}, kind, l.body, l.end, out);
  return kind == "error" ? verdict::error : verdict::entry;
}

build_rules::verdict build_rules::make_recipe_failed(const line_view& l, std::string& out) {
  // "make[1]: *** [Makefile:6: b] Error 127": a place in the makefile of
  // that make, a note beside the error that caused it; the error itself
  // when no error was listed since make's last such line, unless that was
  // its sub-make's, whose failure this is.
  if (l.tool != program::make) return verdict::none;
  const std::string_view words = skip_separator(l.after_tool);
  if (!starts_with(words, "*** [")) return verdict::none;
  const std::string_view inside = words.substr(5);
  const std::size_t colon = name_end(inside);
  if (colon == std::string_view::npos || colon == 0) return verdict::none;
  const std::string_view line_number = digits_at(inside, colon + 1);
  const std::size_t close = inside.find("] ");
  if (line_number.empty() || close == std::string_view::npos || close < colon) return verdict::none;
  const int level = l.level < 0 ? 0 : l.level;
  const bool own_cause = !cause_listed_ && failed_level_ <= level;
  cause_listed_ = false;
  failed_level_ = level;
  out += directories_.resolve_at_level(inside.substr(0, colon), l.level);
  out += '(';
  out.append(line_number);
  out += own_cause ? ") : error: " : ") : note: ";
  out.append(l.body);
  out.append(l.end);
  return own_cause ? verdict::error : verdict::entry;
}

build_rules::verdict build_rules::ninja_error(const line_view& l, std::string& out) {
  // "ninja: error: build.ninja:3: expected ':'" at its place, in ninja's
  // folder; "ninja: error: 'x.c', needed by 'y', missing and no known rule
  // to make it" as it is, counted.
  if (l.tool != program::ninja || !starts_with(l.after_tool, " error: ")) return verdict::none;
  const std::string_view message = l.after_tool.substr(8);
  const std::size_t colon = name_end(message);
  if (colon != std::string_view::npos && colon > 0 && names_.tool_written(message.substr(0, colon))) {
    const std::string_view line_number = digits_at(message, colon + 1);
    if (!line_number.empty() && starts_with(message.substr(colon + 1 + line_number.size()), ": ")) {
      append_entry(message.substr(0, colon), line_number, {}, "error",
                   message.substr(colon + 3 + line_number.size()), l.end, out);
      return verdict::error;
    }
  }
  return verdict::error;
}

build_rules::verdict build_rules::linker_own_error(const line_view& l, std::string& out) {
  // ld's errors with no place: "/usr/bin/ld: cannot find -lfoo: ...", a
  // symbol of a library not named, a non-PIC object in a shared library;
  // gold's "ld.gold: error: ..." as it is; mold's "fatal:".
  const std::string_view words = skip_separator(l.after_tool);
  if (l.tool == program::ld) {
    if (starts_with(words, "error: ") || starts_with(words, "fatal error: ")) return verdict::error;
    if (!starts_with(words, "cannot find ") && words.find("undefined reference to symbol ") == std::string_view::npos &&
        !ends_with(words, "; recompile with -fPIC"))
      return verdict::none;
    out += "ld: error: ";
    out.append(words);
    out.append(l.end);
    return verdict::error;
  }
  if (l.tool == program::mold && starts_with(words, "fatal: ")) {
    out += "mold: fatal error: ";
    out.append(words.substr(7));
    out.append(l.end);
    return verdict::error;
  }
  return verdict::none;
}

build_rules::verdict build_rules::gold_function_error(const line_view& l, std::string& out) {
  // gold, without -g: "gu.o:gu.c:function f: error: undefined reference
  // to 'g'", which names the object and the source but no line.
  const std::size_t function = gold_function_at(l.body);
  if (function == std::string_view::npos) return verdict::none;
  const std::size_t error = l.body.find(": error: ", function);
  if (error == std::string_view::npos) return verdict::none;
  out += "ld.gold: error: ";
  out.append(l.body.substr(0, error));
  out.append(l.body.substr(error + 7));
  out.append(l.end);
  return verdict::error;
}

build_rules::verdict build_rules::msvc_link_error(const line_view& l, std::string&) {
  // "LINK : fatal error LNK1120: 1 unresolved externals", "main.obj : error
  // LNK2019: ...": MSBuild reads them; vsdiag-run counts them. The name
  // before " : " reads as a program's.
  std::string_view rest = l.after_tool.substr(1);
  if (starts_with(rest, "fatal ")) rest.remove_prefix(6);
  if (!starts_with(rest, "error LNK") || rest.size() < 10 || !is_digit(rest[9])) return verdict::none;
  if (l.tool != program::other || l.tool_name.find(' ') != std::string_view::npos) return verdict::none;
  return verdict::error;
}

void build_rules::append_entry(std::string_view file, std::string_view line_number, std::string_view column,
                               std::string_view kind, std::string_view message, std::string_view end,
                               std::string& out) {
  const std::string_view name = directories_.resolve(file);
  // Sized once and copied part by part: an entry is written for most of
  // the lines that the rules read.
  const std::size_t size = name.size() + 1 + line_number.size() + (column.empty() ? 0 : 1 + column.size()) + 4 +
                           kind.size() + 1 + (message.empty() ? 0 : 1 + message.size()) + end.size();
  const std::size_t at = out.size();
  out.resize(at + size);
  char* p = &out[at];
  const auto put = [&p](std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  };
  put(name);
  *p++ = '(';
  put(line_number);
  if (!column.empty()) {
    *p++ = ',';
    put(column);
  }
  put(") : ");
  put(kind);
  *p++ = ':';
  if (!message.empty()) {
    *p++ = ' ';
    put(message);
  }
  put(end);
}

int run_filter_with_rules(filter_io& io, build_rules& rules, const filter_sizes& sizes) {
  return line_filter<build_rules>(io, sizes, "vsdiag-run", &rules).run();
}
