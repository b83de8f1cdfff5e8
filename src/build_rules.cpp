#include "build_rules.h"

#include <cstring>

#include "marker_search.h"

namespace {

constexpr std::string_view fatal_marker = ": fatal error:";

// GNU ld's errors that name a place, from what follows the place's line
// number (or the object's section) on: the message's first words.
constexpr std::string_view linker_messages[] = {
    ": undefined reference to `",
    ": more undefined references to `",
    ": multiple definition of `",
    ": relocation truncated to fit: ",
    ": dangerous relocation: ",
    ": reloc refers to symbol `",
    ": prohibited cross reference from ",
};

// make's lines that say in which folder it runs, old quotes and new.
struct directory_format {
  std::string_view format;  // %s the program or the folder, %u make's level
  bool entering;
};
constexpr directory_format directory_formats[] = {
    {"%s: Entering directory '%s'", true},   {"%s[%u]: Entering directory '%s'", true},
    {"%s: Leaving directory '%s'", false},   {"%s[%u]: Leaving directory '%s'", false},
    {"%s: Entering directory `%s'", true},   {"%s[%u]: Entering directory `%s'", true},
    {"%s: Leaving directory `%s'", false},   {"%s[%u]: Leaving directory `%s'", false},
};

// How make ends the line of an error that stops it, and how its errors
// that do not stop it with -k begin.
constexpr std::string_view make_stops[] = {".  Stop."};
constexpr std::string_view make_errors_kept_going[] = {"No rule to make target "};

// lld's errors that it follows with the places concerned, ">>> referenced
// by" or ">>> defined at".
constexpr std::string_view lld_place_errors[] = {"undefined symbol: ", "duplicate symbol: "};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Whether `name`, a program's name as a GNU tool prints it before its
// message, is make's: make, gmake, mingw32-make, with a folder or .exe.
bool is_make(std::string_view name) {
  if (ends_with(name, ".exe") || ends_with(name, ".EXE")) name.remove_suffix(4);
  return ends_with(name, "make");
}

// Matches `text` against a message format of make's: %s stands for any
// text, %u for digits; the captures are in order. Formats are short and
// have few %s, so trying the shortest text first is enough.
bool match_format(std::string_view format, std::string_view text, std::string_view* captures, std::size_t* count) {
  while (!format.empty()) {
    if (format[0] == '%' && format.size() >= 2 && (format[1] == 's' || format[1] == 'u')) {
      const bool digits = format[1] == 'u';
      format.remove_prefix(2);
      const std::size_t slot = (*count)++;
      for (std::size_t n = digits ? 1 : 0; n <= text.size(); ++n) {
        if (digits && !is_digit(text[n - 1])) break;
        captures[slot] = text.substr(0, n);
        std::size_t later = *count;
        if (match_format(format, text.substr(n), captures, &later)) {
          *count = later;
          return true;
        }
      }
      --*count;
      return false;
    }
    if (text.empty() || text[0] != format[0]) return false;
    format.remove_prefix(1);
    text.remove_prefix(1);
  }
  return text.empty();
}

// The place at the start of `text`: a file's name, a colon and a line
// number, where a drive letter's colon does not count.
struct place {
  std::string_view file;
  std::string_view line_number;  // empty when none follows the name
  std::size_t end = 0;           // just past the line number, or the name's colon
};

place place_at(std::string_view text) {
  place p;
  std::size_t colon = text.find(':');
  if (colon == 1 && is_letter(text[0]) && text.size() > 2 && (text[2] == '/' || text[2] == '\\'))
    colon = text.find(':', 2);
  if (colon == std::string_view::npos || colon == 0) return p;
  p.file = text.substr(0, colon);
  std::size_t at = colon + 1;
  while (at < text.size() && is_digit(text[at])) ++at;
  p.line_number = text.substr(colon + 1, at - colon - 1);
  p.end = p.line_number.empty() ? colon : at;
  return p;
}

// Which of ld's messages `text` begins with; empty when none.
std::string_view linker_message_at(std::string_view text) {
  for (const std::string_view m : linker_messages)
    if (starts_with(text, m)) return m;
  return {};
}

// Whether `text`, what make wrote after its "*** ", is one of its errors:
// one that stops it, or one that -k goes on after.
bool is_make_error(std::string_view text) {
  for (const std::string_view stop : make_stops)
    if (ends_with(text, stop)) return true;
  for (const std::string_view start : make_errors_kept_going)
    if (starts_with(text, start)) return true;
  return false;
}

// Where the first fatal marker from `from` on starts, or npos.
std::size_t find_fatal_marker(std::string_view bytes, std::size_t from) { return bytes.find(fatal_marker, from); }

// The last line feed in the `n` bytes at `p`, or null.
const char* last_line_feed(const char* p, std::size_t n) {
#if defined(__GLIBC__)
  return static_cast<const char*>(memrchr(p, '\n', n));
#else
  while (n > 0)
    if (p[--n] == '\n') return p + n;
  return nullptr;
#endif
}

}  // namespace

rewrite_result rewrite_fatal_line(std::string_view line) {
  rewrite_result unchanged;
  unchanged.rest = line;
  const std::size_t at = find_fatal_marker(line, 0);
  if (at == std::string_view::npos || rewrite_line(line).kind != line_kind::pass_through) return unchanged;
  // rewrite_line's own judgement, told that the first marker is an error
  // marker where the fatal one stands: a line it passes through has no
  // marker where it would look, and no warning marker.
  marked_line found;
  found.colon = static_cast<std::size_t>(static_cast<const char*>(std::memchr(line.data(), ':', at + 1)) - line.data());
  found.first = {marker_kind::error, at};
  found.warning = {marker_kind::none, line.size()};
  return rewrite_line(line, found, 0);
}

bool build_rules::judge(std::string_view line, std::string& out) {
  std::string_view body = line;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
  const std::string_view end = line.substr(body.size());
  // Lines without a colon are not judged at all, so that the rules need
  // not look at them.
  const std::size_t colon = body.find(':');
  if (colon == std::string_view::npos) return false;
  if (starts_with(body, ">>> ")) return judge_place_of_lld(body, end, out);
  lld_message_.clear();
  const bool after_function = after_function_;
  after_function_ = false;
  // A line that vsdiag's rule rewrote, or that came in its form: only its
  // name may change.
  if (colon >= 2 && body[colon - 1] == ' ' && body[colon - 2] == ')') {
    if (directories_.away()) relocate_rewritten(line, colon, out);
    return false;
  }
  if (judge_program_line(body, colon, end, out)) return true;
  return judge_located(line, body, colon, after_function, end, out);
}

bool build_rules::judge_place_of_lld(std::string_view body, std::string_view end, std::string& out) {
  if (lld_message_.empty()) return false;
  std::string_view where = body.substr(4);
  for (const std::string_view words : {std::string_view("referenced by "), std::string_view("defined at ")}) {
    if (!starts_with(where, words)) continue;
    where.remove_prefix(words.size());
    // "main.c:5 (src/main.c:5)": the name in parentheses is the fuller one.
    const std::size_t open = where.find(" (");
    if (open != std::string_view::npos && where.back() == ')') where = where.substr(open + 2, where.size() - open - 3);
    const std::size_t colon = where.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == where.size()) return false;
    for (std::size_t k = colon + 1; k < where.size(); ++k)
      if (!is_digit(where[k])) return false;
    append_entry(where.substr(0, colon), where.substr(colon + 1), "error", lld_message_, end, out);
    return true;
  }
  return false;
}

bool build_rules::judge_program_line(std::string_view body, std::size_t colon, std::string_view end,
                                     std::string& out) {
  std::string_view name = body.substr(0, colon);
  int level = -1;
  if (!name.empty() && name.back() == ']') {
    const std::size_t open = name.rfind('[');
    if (open != std::string_view::npos && open + 2 < name.size()) {
      level = 0;
      for (std::size_t k = open + 1; k + 1 < name.size() && level >= 0; ++k)
        level = is_digit(name[k]) && level < 100000 ? level * 10 + (name[k] - '0') : -2;
      if (level >= 0) name = name.substr(0, open);
    }
  }
  const std::string_view rest = body.substr(colon + 1);
  if (is_make(name)) {
    for (const directory_format& f : directory_formats) {
      std::string_view captures[3];
      std::size_t count = 0;
      if (!match_format(f.format, body, captures, &count)) continue;
      const std::string_view folder = captures[count - 1];
      if (f.entering) {
        directories_.enter(folder, level);
      } else {
        directories_.leave(folder, level);
      }
      return false;
    }
    if (starts_with(rest, " *** ") && is_make_error(rest.substr(5))) {
      out.append(body.data(), colon);
      out += ": error: ";
      out.append(rest.substr(5));
      out.append(end);
      return true;
    }
    return false;
  }
  if (name == "ninja") {
    std::string_view captures[2];
    std::size_t count = 0;
    if (match_format("ninja: Entering directory `%s'", body, captures, &count)) directories_.enter(captures[0], -1);
    return false;
  }
  if (ends_with(name, "lld") && starts_with(rest, " error: ")) {
    for (const std::string_view e : lld_place_errors)
      if (starts_with(rest.substr(8), e)) lld_message_ = std::string(rest.substr(8));
  }
  return false;
}

bool build_rules::judge_located(std::string_view line, std::string_view body, std::size_t colon,
                                bool after_function, std::string_view end, std::string& out) {
  if (find_fatal_marker(body, colon) != std::string_view::npos) {
    const rewrite_result r = rewrite_fatal_line(line);
    if (r.kind != line_kind::pass_through) {
      out += directories_.resolve(r.file);
      out += '(';
      if (r.negative) out += '-';
      out.append(r.line_digits);
      out += ") ";
      out.append(r.rest);
      return r.kind == line_kind::error;
    }
  }
  const place p = place_at(body);
  if (!p.line_number.empty()) {
    const std::string_view after = body.substr(p.end);
    if (starts_with(after, ": *** ") && is_make_error(after.substr(6))) {
      append_entry(p.file, p.line_number, "error", after.substr(6), end, out);
      return true;
    }
  }
  // ld names the function first, after its own name, and its error's
  // place follows on the next line without the name; any later error in
  // the same function comes after ld's name again. A place and ld's words
  // alone, with no such line before, may be grep's output.
  after_function_ = ends_with(body, "':") && body.find(": in function `") != std::string_view::npos;
  if (after_function_) return false;
  if (judge_linker(body, 0, after_function, end, out)) return true;
  // After ld's name: "/usr/bin/ld: src/a.c:5: undefined reference to `f'".
  const std::size_t name_end = body.find(": ");
  return name_end != std::string_view::npos && judge_linker(body, name_end + 2, true, end, out);
}

bool build_rules::judge_linker(std::string_view body, std::size_t from, bool located, std::string_view end,
                               std::string& out) {
  const std::string_view text = body.substr(from);
  const place p = place_at(text);
  if (p.file.empty()) return false;
  if (!p.line_number.empty()) {
    if (!located) return false;
    const std::string_view message = linker_message_at(text.substr(p.end));
    if (message.empty()) return false;
    append_entry(p.file, p.line_number, "error", text.substr(p.end + 2), end, out);
    return true;
  }
  // No line: "main.c:(.text+0x5): undefined reference to `f'", where the
  // name is a source file's without its folder, or an object's. The entry
  // is the linker's own, as collect2's is, and names no file.
  if (text.size() <= p.end + 1 || text[p.end + 1] != '(') return false;
  const std::size_t close = text.find("):", p.end);
  if (close == std::string_view::npos || linker_message_at(text.substr(close + 1)).empty()) return false;
  out += "ld: error: ";
  out.append(text);
  out.append(end);
  return true;
}

void build_rules::relocate_rewritten(std::string_view line, std::size_t colon, std::string& out) {
  std::size_t open = colon - 2;  // at the ')'
  while (open > 0 && (is_digit(line[open - 1]) || line[open - 1] == '-')) --open;
  if (open == 0 || open + 1 == colon - 1 || line[open - 1] != '(') return;
  const std::string_view file = line.substr(0, open - 1);
  const std::string resolved = directories_.resolve(file);
  if (resolved == file) return;
  out += resolved;
  out.append(line.substr(open - 1));
}

void build_rules::append_entry(std::string_view file, std::string_view line_number, std::string_view kind,
                               std::string_view message, std::string_view end, std::string& out) {
  out += directories_.resolve(file);
  out += '(';
  out.append(line_number);
  out += ") : ";
  out.append(kind);
  out += ": ";
  out.append(message);
  out.append(end);
}

io_result build_rules_io::write(const char* data, std::size_t size) {
  const std::string_view bytes(data, size);
  std::size_t copied = 0;  // the bytes before it are in judged_, when it holds any
  bool changed = false;
  judged_.clear();
  std::size_t at = 0;
  if (!at_line_start_) {  // the rest of a line begun in an earlier write, judged there
    const void* feed = std::memchr(data, '\n', size);
    at = feed == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
  }
  // Lines without a colon hold nothing that the rules list, so the search
  // goes from colon to colon, and each line is judged once.
  while (at < size) {
    const void* found = std::memchr(data + at, ':', size - at);
    if (found == nullptr) break;
    const std::size_t colon = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    const char* feed_before = last_line_feed(data + at, colon - at);
    const std::size_t start = feed_before == nullptr ? at : static_cast<std::size_t>(feed_before - data) + 1;
    const void* feed = std::memchr(data + colon, '\n', size - colon);
    const std::size_t line_end = feed == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
    at = line_end;
    if (colon - start >= bound_) continue;  // past the bytes the line is judged on
    const std::size_t judged = line_end - start < bound_ ? line_end - start : bound_;
    line_.clear();
    if (rules_.judge(bytes.substr(start, judged), line_)) error_seen_ = true;
    if (line_.empty()) continue;  // unchanged
    judged_.append(data + copied, start - copied);
    judged_ += line_;
    changed = true;
    copied = start + judged;
  }
  if (size > 0) at_line_start_ = data[size - 1] == '\n';
  if (!changed) return pass_on(bytes, size);
  judged_.append(data + copied, size - copied);
  return pass_on(judged_, size);
}

io_result build_rules_io::pass_on(std::string_view bytes, std::size_t size) {
  while (!bytes.empty()) {
    const io_result r = inner_.write(bytes.data(), bytes.size());
    if (r.error != 0) return r;
    bytes.remove_prefix(r.bytes);
  }
  return {size, 0};
}
