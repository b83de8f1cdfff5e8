#include "build_rules.h"

#include <cstring>
#include <vector>

#include "marker_search.h"
#include "rule_messages.h"

namespace {

constexpr std::string_view fatal_marker = ": fatal error:";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}
inline bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && std::memcmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// Whether a line number can follow the colon that ends the file's name, as
// rewrite_line reads one: blanks, a sign, a digit. That colon is the first,
// or the next after a drive's (C:\src, C:/src).
bool number_may_follow_name(std::string_view body, std::size_t colon) {
  if (colon + 1 < body.size() &&
      (body[colon + 1] == '\\' || (body[colon + 1] == '/' && colon == 1 && is_letter(body[0])))) {
    colon = body.find(':', colon + 1);
    if (colon == std::string_view::npos) return false;
  }
  std::size_t at = colon + 1;
  while (at < body.size() && (body[at] == ' ' || (body[at] >= '\t' && body[at] <= '\r'))) ++at;
  if (at < body.size() && (body[at] == '+' || body[at] == '-')) ++at;
  return at < body.size() && is_digit(body[at]);
}

// The place at the start of `text`: a file's name, a colon and a line
// number, where a drive letter's colon does not count.
struct place {
  std::string_view file;
  std::string_view line_number;  // empty when none follows the name
  std::size_t end = 0;           // just past the line number, or the name's colon
};

// The colon that ends the name at the start of `text`, whose first colon
// is at `colon`: that one, or the next after a drive letter's.
std::size_t name_end(std::string_view text, std::size_t colon) {
  if (colon == 1 && is_letter(text[0]) && text.size() > 2 && (text[2] == '/' || text[2] == '\\'))
    colon = text.find(':', 2);
  return colon;
}

place place_at(std::string_view text) {
  place p;
  const std::size_t colon = name_end(text, text.find(':'));
  if (colon == std::string_view::npos || colon == 0) return p;
  p.file = text.substr(0, colon);
  std::size_t at = colon + 1;
  while (at < text.size() && is_digit(text[at])) ++at;
  p.line_number = text.substr(colon + 1, at - colon - 1);
  p.end = p.line_number.empty() ? colon : at;
  return p;
}

// The tools whose own lines the rules read, by the name before the colon.
enum class program { other, make, ninja, ld, lld };

program program_of(std::string_view name) {
  // Most names are a source file's: its last byte tells at once.
  if (name.empty()) return program::other;
  switch (name.back()) {
    case 'e': case 'E': case 'a': case 'd': case 'k':
      break;
    default:
      return program::other;
  }
  std::size_t slash = name.size();
  while (slash > 0 && name[slash - 1] != '/' && name[slash - 1] != '\\') --slash;
  name.remove_prefix(slash);
  if (ends_with(name, ".exe") || ends_with(name, ".EXE")) name.remove_suffix(4);
  if (ends_with(name, "make")) return program::make;
  if (name == "ninja") return program::ninja;
  if (ends_with(name, "lld") || name == "lld-link" || name == "wasm-ld") return program::lld;
  if (name == "ld" || ends_with(name, "-ld") || name == "ld.bfd" || name == "ld.gold") return program::ld;
  return program::other;
}

// lld's errors that it follows with the places concerned, ">>> referenced
// by" or ">>> defined at".
constexpr std::string_view lld_place_errors[] = {"undefined symbol: ", "duplicate symbol: "};

}  // namespace

const char* last_line_feed(const char* p, std::size_t n) {
#if defined(__GLIBC__)
  return static_cast<const char*>(memrchr(p, '\n', n));
#else
  while (n > 0)
    if (p[--n] == '\n') return p + n;
  return nullptr;
#endif
}

rewrite_result rewrite_fatal_line(std::string_view line) {
  rewrite_result unchanged;
  unchanged.rest = line;
  const std::size_t at = line.find(fatal_marker);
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
  const void* colon = std::memchr(line.data(), ':', line.size());
  // Lines without a colon are not judged at all, so that the rules need
  // not look at them.
  if (colon == nullptr) return false;
  return judge(line, static_cast<std::size_t>(static_cast<const char*>(colon) - line.data()), out);
}

bool build_rules::judge(std::string_view line, std::size_t colon, std::string& out) {
  std::string_view body = line;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
  if (colon >= body.size()) return false;
  const std::string_view end = line.substr(body.size());
  if (body[0] == '>' && starts_with(body, ">>> ")) return judge_place_of_lld(body, end, out);
  lld_message_.clear();
  const bool after_function = after_function_;
  after_function_ = false;
  // A line that vsdiag's rule rewrote, or that came in its form: only its
  // name may change.
  if (colon >= 2 && body[colon - 1] == ' ' && body[colon - 2] == ')') {
    if (directories_.away()) relocate_rewritten(line, colon, out);
    return false;
  }
  // C++'s "::" in a source line, mostly.
  if (colon + 1 < body.size() && body[colon + 1] == ':') return false;
  const std::size_t split = name_end(body, colon);
  if (split == std::string_view::npos) return false;
  const char next = split + 1 < body.size() ? body[split + 1] : '\0';
  if (number_may_follow_name(body, colon) && judge_fatal(line, body, out)) return true;
  if (is_digit(next)) return judge_located(body, split, after_function, end, out);
  if (next == '(') return judge_linker(body, 0, false, end, out);
  if (next == ' ') return judge_program_line(body, split, end, out);
  return false;
}

bool build_rules::judge_fatal(std::string_view line, std::string_view body, std::string& out) {
  // The search is for the words after the marker's colon and blank: GCC's
  // output holds a quarter as many f bytes as colons.
  constexpr std::string_view words = fatal_marker.substr(2);
  std::size_t at = body.find(words);
  while (at != std::string_view::npos && (at < 2 || body.substr(at - 2, 2) != ": ")) at = body.find(words, at + 1);
  if (at == std::string_view::npos) return false;
  const rewrite_result r = rewrite_fatal_line(line);
  if (r.kind == line_kind::pass_through) return false;
  out += directories_.resolve(r.file);
  out += '(';
  if (r.negative) out += '-';
  out.append(r.line_digits);
  out += ") ";
  out.append(r.rest);
  return true;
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
  std::string_view name = trim_separator_end(body.substr(0, colon));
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
  switch (program_of(name)) {
    case program::make: {
      const std::string_view words = skip_separator(rest);
      if (starts_with(words, "*** ")) {
        // "*** [Makefile:35: x] Error 1": its cause is listed above it.
        if (starts_with(words, "*** [") || !messages_.is_make_error(words.substr(4))) return false;
        out.append(body.data(), colon);
        out += ": error: ";
        out.append(words.substr(4));
        out.append(end);
        return true;
      }
      if (words.empty()) return false;
      std::string_view folder;
      bool entering = false;
      if (!messages_.match_directory_line(words, body, &folder, &entering)) return false;
      if (entering) {
        directories_.enter(folder, level);
      } else {
        directories_.leave(folder, level);
      }
      return false;
    }
    case program::ninja: {
      std::string_view captures[2];
      std::size_t count = 0;
      if (match_format("ninja: Entering directory `%s'", body, captures, &count)) directories_.enter(captures[0], -1);
      return false;
    }
    case program::lld:
      if (starts_with(rest, " error: ")) {
        for (const std::string_view e : lld_place_errors)
          if (starts_with(rest.substr(8), e)) lld_message_ = std::string(rest.substr(8));
      }
      return false;
    case program::ld: {
      after_function_ = messages_.is_function_line(body);
      if (after_function_) return false;
      // "/usr/bin/ld: src/a.c:5: undefined reference to `f'".
      const std::string_view text = skip_separator(rest);
      return judge_linker(text, 0, true, end, out);
    }
    case program::other:
      break;
  }
  // make for Windows, when a recipe's program is not there:
  // "process_begin: CreateProcess(NULL, cc -c a.c, ...) failed." The
  // line after it, "make (e=2): ...", gives the system's reason.
  if (name == "process_begin" && starts_with(rest, " CreateProcess(")) {
    out.append(body.data(), colon);
    out += ": error:";
    out.append(rest);
    out.append(end);
    return true;
  }
  // A GCC program's own diagnostic in the user's language, "collect2:
  // Fehler: ...", in the English form that the consumers read.
  if (name.find(' ') != std::string_view::npos || !starts_with(rest, " ")) return false;
  const kind_marker* k = messages_.kind_at(rest.substr(1));
  if (k == nullptr) return false;
  out.append(body.data(), colon);
  out += ": ";
  out.append(k->english);
  out += ": ";
  out.append(rest.substr(1 + k->text.size()));
  out.append(end);
  return false;  // not counted, as the English line is not
}

bool build_rules::judge_located(std::string_view body, std::size_t colon, bool after_function, std::string_view end,
                                std::string& out) {
  const std::string_view file = body.substr(0, colon);
  std::size_t at = colon + 1;
  while (at < body.size() && is_digit(body[at])) ++at;
  const std::string_view line_number = body.substr(colon + 1, at - colon - 1);
  const std::string_view after = body.substr(at);
  // make's: "Makefile:2: *** missing separator.  Stop."
  if (starts_with(after, ": *** ")) {
    if (!messages_.is_make_error(after.substr(6))) return false;
    append_entry(file, line_number, "error", after.substr(6), end, out);
    return true;
  }
  // GCC's, in the user's language: "src/a.c:12:5: Fehler: ...", the
  // marker where GCC puts it.
  std::size_t message = at;
  if (message + 1 < body.size() && body[message] == ':' && is_digit(body[message + 1])) {
    ++message;
    while (message < body.size() && is_digit(body[message])) ++message;
  }
  if (starts_with(body.substr(message), ": ")) {
    if (const kind_marker* k = messages_.kind_at(body.substr(message + 2))) {
      append_entry(file, line_number, k->english, body.substr(message + 2 + k->text.size()), end, out);
      return k->english != "warning";
    }
  }
  // ld names the function first, after its own name, and its error's
  // place follows on the next line without the name. A place and ld's
  // words alone, with no such line before, may be grep's output.
  return after_function && judge_linker(body, 0, true, end, out);
}

bool build_rules::judge_linker(std::string_view text, std::size_t from, bool located, std::string_view end,
                               std::string& out) {
  text.remove_prefix(from);
  const place p = place_at(text);
  if (p.file.empty()) return false;
  if (!p.line_number.empty()) {
    const std::string_view after = text.substr(p.end);
    if (!located || !messages_.is_linker_error(after)) return false;
    append_entry(p.file, p.line_number, "error", skip_separator(after), end, out);
    return true;
  }
  // No line: "main.c:(.text+0x5): undefined reference to `f'", where the
  // name is a source file's without its folder, or an object's; MinGW's ld
  // puts the object before it, "C:/Temp/cc1.o:main.c:(.text+0x5): ...".
  // The entry is the linker's own, as collect2's is, and names no file.
  const std::size_t section = text.find(":(", p.end);
  if (section == std::string_view::npos || text.substr(0, section).find(": ") != std::string_view::npos) return false;
  const std::size_t close = text.find(')', section);
  if (close == std::string_view::npos || !messages_.is_linker_error(text.substr(close + 1))) return false;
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
    if (rules_.judge(bytes.substr(start, judged), colon - start, line_)) error_seen_ = true;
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
