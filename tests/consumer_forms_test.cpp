// What vsdiag writes must be what its consumers read, checked on real
// compiler output (tests/fixtures) by models of the consumers' own parsers:
// - MSBuild (its Exec task, and so Visual Studio's Makefile projects):
//   CanonicalError.Parse in MSBuild's src/Shared/CanonicalError.cs, its
//   two expressions, the 400-character limit and the origin's location
//   forms;
// - VS Code: a task's problem matchers as src/vs/workbench/contrib/tasks/
//   common/problemMatcher.ts applies them (the defaults for groups that are
//   not given included), the first matcher that matches a line winning and
//   one marker kept per owner, file, source, code, severity and range, the
//   message left out of the key (problemCollectors.ts,
//   IMarkerData.makeKeyOptionalMessage), and the marker service's clean-up
//   of numbers (src/vs/platform/markers/common/markerService.ts), on the
//   matchers of examples/vscode/tasks.json and on the C/C++ extension's
//   $gcc;
// - the shipped examples: examples/make.proj beside its Makefile, the
//   VS Code task, and the recipes that README.md, the man page and
//   recipe_test.sh give.
// What vsdiag-run writes is checked too: its fatal errors and its added
// line.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_rules.h"
#include "failure_line.h"
#include "memory_io.h"
#include "rules_model.h"
#include "rewrite.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> fixture_lines() {
  std::vector<std::string> lines;
  for (const char* name : {"example_build_gcc.log", "example_build_clang.log", "cmake_mingw_gcc.log",
                           "recipe_missing_header.log", "recipe_link_error.log", "recipe_clean.log"}) {
    const std::string text = read_file(std::string(VSDIAG_FIXTURES) + "/" + name);
    EXPECT_FALSE(text.empty()) << name;
    std::istringstream log(text);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
  }
  return lines;
}

std::string trim_white(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// What vsdiag or vsdiag-run put into a rewritten line.
struct diagnostic {
  std::string file;
  long line;
  std::string kind;
  bool fatal;
  std::string message;  // as written, after "error:" or "warning:"
};

template <typename line>
diagnostic parts_of(const line& r) {
  const std::string_view rest = r.rest;
  const bool fatal = rest.substr(0, 14) == ": fatal error:";
  const std::string marker = r.kind == line_kind::warning ? ": warning:" : fatal ? ": fatal error:" : ": error:";
  const long number = std::strtol(std::string(r.line_digits).c_str(), nullptr, 10);
  return {std::string(r.file), r.negative ? -number : number,
          r.kind == line_kind::warning ? "warning" : "error", fatal,
          std::string(rest.substr(marker.size()))};
}

// ---------------------------------------------------------------- MSBuild

// CanonicalError.Parse's result; no value when the line is not an error
// or a warning to MSBuild.
struct msbuild_parts {
  std::string origin, subcategory, category, code, text;
  int line = 0, column = 0, end_line = 0, end_column = 0;  // 0: not given
};

// int.TryParse, where a failure or a negative number means "not given".
int msbuild_number(const std::string& s) {
  const std::string t = trim_white(s);
  if (t.empty()) return 0;
  char* end = nullptr;
  const long n = std::strtol(t.c_str(), &end, 10);
  return *end != '\0' || n < 0 ? 0 : static_cast<int>(n);
}

std::optional<msbuild_parts> msbuild_parse(std::string message) {
  constexpr auto flags = std::regex::ECMAScript | std::regex::icase;
  // origin: "ddd>"-prefixed, a drive letter and its colon, or no colon at
  // all; then a subcategory ending in a blank, the category, an optional
  // code, a colon and the text.
  static const std::regex canonical(
      R"(^\s*(?:((?:(?:\d+>)?[a-zA-Z]?:[^:]*)|[^:]*):|)(|[^:]*? )(error|warning)(?: \s*([^: ]*))?\s*:(.*)$)",
      flags);
  // The GCC and Clang form with two numbers, tried when the first fails.
  static const std::regex gnu(R"(^\s*((.*):(([0-9]*):([0-9]*))):( error| warning):(.*))", flags);
  static const std::regex origin_location(R"(^(\d+>)?(.*)\(([,0-9-]*)\)\s*$)", flags);

  // Only the first 400 characters are read for the form; the rest is
  // added to the text.
  std::string overflow;
  if (message.size() > 400) {
    overflow = message.substr(400);
    message.resize(400);
  }
  std::string lower = message;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("warning") == std::string::npos && lower.find("error") == std::string::npos)
    return std::nullopt;

  msbuild_parts p;
  std::smatch m;
  if (!std::regex_search(message, m, canonical)) {
    if (!std::regex_search(message, m, gnu)) return std::nullopt;
    p.category = trim_white(m[6].str());
    p.line = msbuild_number(m[4].str());
    p.column = msbuild_number(m[5].str());
    p.text = trim_white(m[7].str() + overflow);
    p.origin = trim_white(m[2].str());
    p.code = "G(hash of the text)";  // made up from the text, never empty
    return p;
  }
  const std::string origin = trim_white(m[1].str());
  p.category = trim_white(m[3].str());
  p.code = trim_white(m[4].str());
  p.text = trim_white(m[5].str() + overflow);
  p.subcategory = trim_white(m[2].str());
  std::smatch o;
  if (!std::regex_match(origin, o, origin_location)) {
    p.origin = origin;
    return p;
  }
  p.origin = trim_white(o[2].str());
  const std::string location = trim_white(o[3].str());
  static const std::regex line_only("^([0-9]*)$");
  static const std::regex line_line("^([0-9]*)-([0-9]*)$");
  static const std::regex line_col("^([0-9]*),([0-9]*)$");
  static const std::regex line_col_col("^([0-9]*),([0-9]*)-([0-9]*)$");
  static const std::regex line_col_line_col("^([0-9]*),([0-9]*),([0-9]*),([0-9]*)$");
  std::smatch l;
  if (location.empty()) {
  } else if (std::regex_match(location, l, line_only)) {
    p.line = msbuild_number(l[1]);
  } else if (std::regex_match(location, l, line_line)) {
    p.line = msbuild_number(l[1]);
    p.end_line = msbuild_number(l[2]);
  } else if (std::regex_match(location, l, line_col)) {
    p.line = msbuild_number(l[1]);
    p.column = msbuild_number(l[2]);
  } else if (std::regex_match(location, l, line_col_col)) {
    p.line = msbuild_number(l[1]);
    p.column = msbuild_number(l[2]);
    p.end_column = msbuild_number(l[3]);
  } else if (std::regex_match(location, l, line_col_line_col)) {
    p.line = msbuild_number(l[1]);
    p.column = msbuild_number(l[2]);
    p.end_line = msbuild_number(l[3]);
    p.end_column = msbuild_number(l[4]);
  }
  return p;
}

bool same_category(const std::string& msbuild, const std::string& kind) {
  std::string lower = msbuild;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == kind;
}

TEST(MsBuild, ReadsEveryRewrittenLineOfRealOutput) {
  int checked = 0, fatal = 0, notes = 0;
  for (const listed_line& r : vsdiag_run_lines(fixture_lines())) {
    if (r.kind == line_kind::pass_through) continue;
    const std::string text = r.text();
    SCOPED_TRACE(text);
    // A place at note level is no entry of MSBuild's.
    if (r.note) {
      EXPECT_FALSE(msbuild_parse(text).has_value());
      ++notes;
      continue;
    }
    const diagnostic want = parts_of(r);
    const std::optional<msbuild_parts> got = msbuild_parse(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(same_category(got->category, want.kind)) << got->category;
    EXPECT_EQ(got->origin, want.file);
    EXPECT_EQ(got->line, want.line);
    EXPECT_EQ(got->column, r.column.empty() ? 0 : std::stoi(r.column));
    EXPECT_EQ(got->code, "");  // no code: MSBuild leaves it empty
    EXPECT_EQ(got->subcategory, want.fatal ? "fatal" : "");
    EXPECT_EQ(got->text, trim_white(want.message));
    ++checked;
    if (want.fatal) ++fatal;
  }
  EXPECT_GE(checked, 20);
  EXPECT_GE(fatal, 4);
  EXPECT_GE(notes, 10);
}

// What MSBuild makes of lines vsdiag writes and of lines it passes through.
TEST(MsBuild, FormsAndLimits) {
  const std::string long_path = std::string(390, 'd') + "/a.c";
  const std::string long_message(500, 'm');
  const struct {
    std::string line;  // as MSBuild reads it
    bool read;         // an error or a warning to MSBuild
    std::string category, origin;
    int line_number, column, end_line;
    std::string text;
  } cases[] = {
      // vsdiag's form, drive letters and all.
      {"src/a.c(12) : error: x", true, "error", "src/a.c", 12, 0, 0, "x"},
      {"C:/Users/me/proj/src/a.c(8) : warning: w", true, "warning", "C:/Users/me/proj/src/a.c", 8, 0, 0, "w"},
      {"c:/mingw64/include/stdio.h(703) : error: e", true, "error", "c:/mingw64/include/stdio.h", 703, 0, 0, "e"},
      {"C:\\src\\a.c(3) : error: x", true, "error", "C:\\src\\a.c", 3, 0, 0, "x"},
      {"Makefile(1) : error: make failed with status 2 ", true, "error", "Makefile", 1, 0, 0,
       "make failed with status 2"},
      // vsdiag-run's fatal errors, in the form of Microsoft's own.
      {"src/config.c(1) : fatal error: settings.h: No such file or directory", true, "error", "src/config.c", 1,
       0, 0, "settings.h: No such file or directory"},
      {"C:\\src\\a.c(3) : fatal error: 'x.h' file not found", true, "error", "C:\\src\\a.c", 3, 0, 0,
       "'x.h' file not found"},
      // What vsdiag-run adds for a failed command: origin vsdiag-run and no
      // line, as a tool's own error, whatever the command's text holds.
      {"vsdiag-run: error: make -k exited with status 2", true, "error", "vsdiag-run", 0, 0, 0,
       "make -k exited with status 2"},
      {"vsdiag-run: error: make -k exited with status -1073741510 (0xC000013A)", true, "error", "vsdiag-run", 0,
       0, 0, "make -k exited with status -1073741510 (0xC000013A)"},
      {"vsdiag-run: error: cannot run make: No such file or directory", true, "error", "vsdiag-run", 0, 0, 0,
       "cannot run make: No such file or directory"},
      {"vsdiag-run: error: make a.c(1) : error: x exited with status 2", true, "error", "vsdiag-run", 0, 0, 0,
       "make a.c(1) : error: x exited with status 2"},
      {"vsdiag-run: error: make a.c:1:2: error: x exited with status 2", true, "error", "vsdiag-run", 0, 0, 0,
       "make a.c:1:2: error: x exited with status 2"},
      // A negative number in (...) is read as a range: no line, end line 3.
      {"a.c(-3) : error: x", true, "error", "a.c", 0, 0, 3, "x"},
      // An empty message is still an error.
      {"a.c(3) : error:", true, "error", "a.c", 3, 0, 0, ""},
      // Past the first 400 characters the form is not looked for...
      {long_path + "(12) : error: x", false, "", "", 0, 0, 0, ""},
      // ...but a long message is kept whole.
      {"a.c(1) : error: " + long_message, true, "error", "a.c", 1, 0, 0, long_message},
      // Raw GCC with two numbers: MSBuild reads it itself, column and all.
      {"src/a.c:12:5: error: x", true, "error", "src/a.c", 12, 5, 0, "x"},
      {"C:/Users/me/proj/src/main.c:8:25: error: expected ';'", true, "error",
       "C:/Users/me/proj/src/main.c", 8, 25, 0, "expected ';'"},
      // With one number, or as a fatal error, it does not.
      {"src/a.c:12: error: x", false, "", "", 0, 0, 0, ""},
      {"src/a.c:1:10: fatal error: x.h: No such file or directory", false, "", "", 0, 0, 0, ""},
      {"Makefile:1: error: make failed", false, "", "", 0, 0, 0, ""},
      // Tool lines with a category are errors with the tool as origin.
      {"collect2: error: ld returned 1 exit status", true, "error", "collect2", 0, 0, 0,
       "ld returned 1 exit status"},
      {"collect2.exe: error: ld returned 1 exit status", true, "error", "collect2.exe", 0, 0, 0,
       "ld returned 1 exit status"},
      {"cc1: fatal error: a.c: No such file or directory", true, "error", "cc1", 0, 0, 0,
       "a.c: No such file or directory"},
      {"/usr/bin/ld: warning: libz.so.1, needed by x, not found", true, "warning", "/usr/bin/ld", 0, 0, 0,
       "libz.so.1, needed by x, not found"},
      // GNU ld's own failures and make's carry no category.
      {"/usr/bin/ld: cannot find -lfoo: No such file or directory", false, "", "", 0, 0, 0, ""},
      {"main.c:(.text+0x11): undefined reference to `helper'", false, "", "", 0, 0, 0, ""},
      {"make: *** [Makefile:4: app] Error 1", false, "", "", 0, 0, 0, ""},
      {"mingw32-make: *** [Makefile:91: all] Error 2", false, "", "", 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 120));
    const std::optional<msbuild_parts> got = msbuild_parse(c.line);
    ASSERT_EQ(got.has_value(), c.read);
    if (!got) continue;
    EXPECT_TRUE(same_category(got->category, c.category)) << got->category;
    EXPECT_EQ(got->origin, c.origin);
    EXPECT_EQ(got->line, c.line_number);
    EXPECT_EQ(got->column, c.column);
    EXPECT_EQ(got->end_line, c.end_line);
    EXPECT_EQ(got->text, c.text);
  }
  // vsdiag's own output for the lines above that it rewrites.
  EXPECT_EQ(rewrite_line("src/a.c:12: error: x").text(), "src/a.c(12) : error: x");
  EXPECT_EQ(rewrite_line("a.c:-3: error: x").text(), "a.c(-3) : error: x");
  EXPECT_EQ(rewrite_line("Makefile:1: error: make failed ").text(), "Makefile(1) : error: make failed ");
}

// ---------------------------------------------------------------- VS Code

// Just enough JSON for tasks.json: objects, arrays, strings, numbers and
// the three words.
struct json {
  enum kind_t { null, boolean, number, string, array, object } kind = null;
  double num = 0;
  std::string str;
  std::vector<json> items;
  std::map<std::string, json> members;

  const json* get(const std::string& key) const {
    const auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
  }
};

class json_reader {
 public:
  explicit json_reader(std::string text) : s_(std::move(text)) {}

  json value() {
    blank();
    json v;
    if (i_ >= s_.size()) throw std::runtime_error("JSON ends early");
    const char c = s_[i_];
    if (c == '{') {
      v.kind = json::object;
      ++i_;
      while (blank(), s_.at(i_) != '}') {
        std::string key = value().str;
        blank();
        expect(':');
        v.members[key] = value();
        blank();
        if (s_.at(i_) == ',') ++i_;
      }
      ++i_;
    } else if (c == '[') {
      v.kind = json::array;
      ++i_;
      while (blank(), s_.at(i_) != ']') {
        v.items.push_back(value());
        blank();
        if (s_.at(i_) == ',') ++i_;
      }
      ++i_;
    } else if (c == '"') {
      v.kind = json::string;
      for (++i_; s_.at(i_) != '"'; ++i_) {
        if (s_[i_] == '\\') {
          const char e = s_.at(++i_);
          v.str += e == 'n' ? '\n' : e == 't' ? '\t' : e;  // \\ \" \/ as themselves
        } else {
          v.str += s_[i_];
        }
      }
      ++i_;
    } else if (s_.compare(i_, 4, "true") == 0 || s_.compare(i_, 5, "false") == 0) {
      v.kind = json::boolean;
      v.num = s_[i_] == 't';
      i_ += s_[i_] == 't' ? 4 : 5;
    } else if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
    } else {
      v.kind = json::number;
      std::size_t used = 0;
      v.num = std::stod(s_.substr(i_), &used);
      i_ += used;
    }
    return v;
  }

 private:
  void blank() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  void expect(char c) {
    if (s_.at(i_) != c) throw std::runtime_error(std::string("JSON: expected ") + c);
    ++i_;
  }
  std::string s_;
  std::size_t i_ = 0;
};

// A problem pattern as VS Code keeps it once read: group numbers, with the
// defaults for those not given.
struct vscode_matcher {
  std::regex regexp;
  std::map<std::string, int> groups;  // file, location, line, character, ..., message
  std::string severity;               // the matcher's own, for lines without one
  std::string owner, source;
};

vscode_matcher read_matcher(const json& matcher) {
  const json& pattern = *matcher.get("pattern");
  vscode_matcher m;
  m.regexp = std::regex(pattern.get("regexp")->str, std::regex::ECMAScript);
  // Config names to VS Code's: "column" is kept as "character".
  for (const auto& [config, name] : std::map<std::string, std::string>{
           {"file", "file"}, {"location", "location"}, {"line", "line"}, {"column", "character"},
           {"endLine", "endLine"}, {"endColumn", "endCharacter"}, {"severity", "severity"},
           {"code", "code"}, {"message", "message"}}) {
    const json* v = pattern.get(config);
    if (v != nullptr && v->kind == json::number) m.groups[name] = static_cast<int>(v->num);
  }
  // The defaults, for groups not given: file 1 and message 0, and with no
  // location, line 2 and character 3 (doCreateSingleProblemPattern).
  std::map<std::string, int> defaults = {{"file", 1}, {"message", 0}};
  if (m.groups.count("location") == 0) {
    defaults["line"] = 2;
    defaults["character"] = 3;
  }
  for (const auto& [name, group] : defaults) m.groups.emplace(name, group);
  if (const json* s = matcher.get("severity")) m.severity = s->str;
  if (const json* o = matcher.get("owner")) m.owner = o->str;
  if (const json* s = matcher.get("source")) m.source = s->str;
  return m;
}

std::vector<vscode_matcher> read_matchers(const std::string& tasks_json) {
  const json tasks = json_reader(tasks_json).value();
  const json& task = tasks.get("tasks")->items.at(0);
  const json& matchers = *task.get("problemMatcher");
  std::vector<vscode_matcher> result;
  if (matchers.kind == json::array) {
    for (const json& m : matchers.items) result.push_back(read_matcher(m));
  } else {
    result.push_back(read_matcher(matchers));
  }
  return result;
}

constexpr double whole_line_end = 2147483647.0;  // 2 ** 31 - 1

struct vscode_marker {
  std::string owner, source, file, severity, code, message;
  double start_line, start_column, end_line, end_column;
};

// JavaScript's parseInt: blanks, a sign, digits; NaN when there are none.
double js_parse_int(const std::string& s) {
  std::size_t i = s.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return std::nan("");
  const bool negative = s[i] == '-';
  if (s[i] == '-' || s[i] == '+') ++i;
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return std::nan("");
  double n = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) n = n * 10 + (s[i] - '0');
  return negative ? -n : n;
}

// Strings.trim: blanks only.
std::string js_trim_blanks(const std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string vscode_severity(const std::string& value, const std::string& fallback) {
  std::string lower = value;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "error" || value == "E") return "error";
  if (lower == "warning" || lower == "warn" || value == "W") return "warning";
  if (lower == "info" || value == "I" || lower == "hint" || lower == "note") return "info";
  return fallback.empty() ? "error" : vscode_severity(fallback, "error");
}

// One matcher on one line (SingleLineMatcher.handle, getMarkerMatch).
std::optional<vscode_marker> apply(const vscode_matcher& matcher, const std::string& line) {
  std::smatch m;
  if (!std::regex_search(line, m, matcher.regexp)) return std::nullopt;
  std::map<std::string, std::string> data;
  for (const auto& [name, group] : matcher.groups) {
    if (group >= static_cast<int>(m.size()) || !m[group].matched) continue;
    const bool trimmed = name == "file" || name == "message" || name == "code" ||
                         name == "severity" || name == "location";
    data[name] = trimmed ? js_trim_blanks(m[group].str()) : m[group].str();
  }
  if (data["file"].empty() || data["message"].empty()) return std::nullopt;
  double start_line, start_column = std::nan(""), end_line = std::nan(""), end_column = std::nan("");
  bool has_column = false, has_end_column = false;
  if (!data["location"].empty()) {
    // parseLocationInfo: a location with no digit is none.
    if (data["location"].find_first_of("0123456789") == std::string::npos) return std::nullopt;
    std::vector<std::string> parts;
    std::stringstream s(data["location"]);
    for (std::string part; std::getline(s, part, ',');) parts.push_back(part);
    start_line = js_parse_int(parts[0]);
    has_column = parts.size() > 1;
    if (has_column) start_column = js_parse_int(parts[1]);
    has_end_column = parts.size() > 3;
    if (has_end_column) {
      end_line = js_parse_int(parts[2]);
      end_column = js_parse_int(parts[3]);
    }
  } else {
    if (data["line"].empty()) return std::nullopt;
    start_line = js_parse_int(data["line"]);
    has_column = !data["character"].empty();
    if (has_column) start_column = js_parse_int(data["character"]);
    if (!data["endLine"].empty()) end_line = js_parse_int(data["endLine"]);
    has_end_column = !data["endCharacter"].empty();
    if (has_end_column) end_column = js_parse_int(data["endCharacter"]);
  }
  vscode_marker marker;
  marker.owner = matcher.owner;
  marker.source = matcher.source;
  marker.file = data["file"];
  marker.code = data["code"];
  marker.message = data["message"];
  marker.severity = vscode_severity(data["severity"], matcher.severity);
  // createLocation: no column marks the whole line.
  marker.start_line = start_line;
  if (has_column && has_end_column) {
    marker.start_column = start_column;
    marker.end_line = std::isnan(end_line) || end_line == 0 ? start_line : end_line;
    marker.end_column = end_column;
  } else if (has_column) {
    marker.start_column = marker.end_column = start_column;
    marker.end_line = start_line;
  } else {
    marker.start_column = 1;
    marker.end_line = start_line;
    marker.end_column = whole_line_end;
  }
  // The marker service: numbers below 1, and NaN, become 1 or the start.
  marker.start_line = marker.start_line > 0 ? marker.start_line : 1;
  marker.start_column = marker.start_column > 0 ? marker.start_column : 1;
  marker.end_line = marker.end_line >= marker.start_line ? marker.end_line : marker.start_line;
  marker.end_column = marker.end_column > 0 ? marker.end_column : marker.start_column;
  return marker;
}

// The first matcher that matches wins (AbstractProblemCollector.tryMatchers).
std::optional<vscode_marker> problem_for(const std::vector<vscode_matcher>& matchers,
                                         const std::string& line) {
  for (const vscode_matcher& m : matchers)
    if (std::optional<vscode_marker> marker = apply(m, line)) return marker;
  return std::nullopt;
}

// The Problems panel after a run: the first marker of each owner, file,
// source, code, severity and range; a later one with another message on
// the same range is dropped.
std::vector<vscode_marker> panel_problems(const std::vector<vscode_matcher>& matchers,
                                          const std::vector<std::string>& lines) {
  std::vector<vscode_marker> kept;
  for (const std::string& line : lines) {
    const std::optional<vscode_marker> m = problem_for(matchers, line);
    if (!m) continue;
    bool seen = false;
    for (const vscode_marker& k : kept)
      seen = seen || (k.owner == m->owner && k.file == m->file && k.source == m->source && k.code == m->code &&
                      k.severity == m->severity && k.start_line == m->start_line &&
                      k.start_column == m->start_column && k.end_line == m->end_line &&
                      k.end_column == m->end_column);
    if (!seen) kept.push_back(*m);
  }
  return kept;
}

std::vector<vscode_matcher> example_matchers() { return read_matchers(read_file(VSDIAG_VSCODE_TASKS)); }

// The C/C++ extension's $gcc, as its package.json contributes it.
std::vector<vscode_matcher> gcc_matcher() {
  return read_matchers(R"({"tasks": [{"problemMatcher": {
      "name": "gcc", "source": "gcc", "owner": "cpptools", "fileLocation": ["autoDetect", "${cwd}"],
      "pattern": {"regexp": "^(.*?):(\\d+):(\\d*):?\\s+(?:fatal\\s+)?(warning|error):\\s+(.*)$",
                  "file": 1, "line": 2, "column": 3, "severity": 4, "message": 5}}}]})");
}

// GCC's option in brackets at the end of a message, which the task takes as
// the problem's code.
const std::regex gcc_option(R"(^(.*?) \[(-[A-Za-z][^\] ]*)\]$)");

// A fatal error as GCC or Clang prints it, which vsdiag passes through.
const std::regex gnu_fatal(R"(^(.*?):(\d+):(?:(\d+):)? fatal error: (.*)$)");

// The task reads vsdiag-run's output: each line that it rewrote, the fatal
// errors included, marks its whole line, and no other line marks anything,
// the added line included.
TEST(VsCode, EveryRewrittenLineMarksItsPlaceAndNoOtherLineDoes) {
  const std::vector<vscode_matcher> matchers = example_matchers();
  ASSERT_EQ(matchers.size(), 1u);
  std::vector<std::string> lines = fixture_lines();
  lines.push_back(failure_line("make -k exited with status 2", ""));
  int rewritten = 0, fatal = 0, notes = 0;
  for (const listed_line& r : vsdiag_run_lines(lines)) {
    const std::string text = r.text();
    SCOPED_TRACE(text);
    const std::optional<vscode_marker> marker = problem_for(matchers, text);
    if (r.kind == line_kind::pass_through) {
      EXPECT_FALSE(marker.has_value()) << marker->file << " " << marker->message;
      continue;
    }
    ASSERT_TRUE(marker.has_value());
    if (r.note) {  // listed as information, at its place
      EXPECT_EQ(marker->severity, "info");
      EXPECT_EQ(marker->file, r.file);
      EXPECT_EQ(marker->start_line, std::stoi(r.line_digits));
      ++notes;
      continue;
    }
    const diagnostic want = parts_of(r);
    EXPECT_EQ(marker->file, want.file);
    EXPECT_EQ(marker->severity, want.kind);
    std::smatch o;
    const std::string message = js_trim_blanks(want.message);
    if (std::regex_match(message, o, gcc_option)) {
      EXPECT_EQ(marker->message, o[1].str());
      EXPECT_EQ(marker->code, o[2].str());
    } else {
      EXPECT_EQ(marker->message, message);
      EXPECT_EQ(marker->code, "");
    }
    EXPECT_EQ(marker->start_line, want.line > 0 ? want.line : 1);
    EXPECT_EQ(marker->end_line, marker->start_line);
    // At the column where the tool gives one; else the whole line.
    if (r.column.empty()) {
      EXPECT_EQ(marker->start_column, 1);
      EXPECT_EQ(marker->end_column, whole_line_end);
    } else {
      EXPECT_EQ(marker->start_column, std::stoi(r.column));
      EXPECT_EQ(marker->end_column, marker->start_column);
    }
    ++rewritten;
    if (want.fatal) ++fatal;
  }
  EXPECT_GE(rewritten, 20);
  EXPECT_GE(fatal, 4);
  EXPECT_GE(notes, 10);
}

TEST(VsCode, MarkersOfSingleLines) {
  const std::vector<vscode_matcher> matchers = example_matchers();
  const struct {
    std::string line;
    bool found;
    std::string file, severity, code, message;
    double start_line, start_column, end_column;
  } cases[] = {
      {"src/a.c(12) : warning: w", true, "src/a.c", "warning", "", "w", 12, 1, whole_line_end},
      {"C:/Users/me/proj/src/a.c(8) : error: e", true, "C:/Users/me/proj/src/a.c", "error", "", "e", 8, 1,
       whole_line_end},
      // GCC's and Clang's option in brackets is the code, out of the message.
      {"util.c(1) : warning: unused variable 'spare' [-Wunused-variable]", true, "util.c", "warning",
       "-Wunused-variable", "unused variable 'spare'", 1, 1, whole_line_end},
      {"a.c(4) : error: unused variable 'x' [-Werror=unused-variable]", true, "a.c", "error",
       "-Werror=unused-variable", "unused variable 'x'", 4, 1, whole_line_end},
      {"a.cpp(9) : error: invalid conversion from 'int' to 'int*' [-fpermissive]", true, "a.cpp", "error",
       "-fpermissive", "invalid conversion from 'int' to 'int*'", 9, 1, whole_line_end},
      // Other brackets stay in the message.
      {"a.c(5) : warning: array subscript [-1] is below bounds", true, "a.c", "warning", "",
       "array subscript [-1] is below bounds", 5, 1, whole_line_end},
      {"a.c(5) : warning: index [-1]", true, "a.c", "warning", "", "index [-1]", 5, 1, whole_line_end},
      // A negative line becomes line 1, as every number below 1 does.
      {"a.c(-3) : error: x", true, "a.c", "error", "", "x", 1, 1, whole_line_end},
      // cmd.exe's echo keeps a blank at the end; the message loses it.
      {"Makefile(1) : error: make failed with status 2 ", true, "Makefile", "error", "",
       "make failed with status 2", 1, 1, whole_line_end},
      // The line vsdiag-run adds when the command fails names no file,
      // whatever the command's text holds.
      {"vsdiag-run: error: make -k exited with status -1073741510 (0xC000013A)", false, "", "", "", "", 0, 0, 0},
      {"vsdiag-run: error: make a.c(1) : error: x exited with status 2", false, "", "", "", "", 0, 0, 0},
      {"vsdiag-run: error: make C:\\a.c(1) : error: x exited with status 2", false, "", "", "", "", 0, 0, 0},
      {"vsdiag-run: error: make a.c:1:2: fatal error: x exited with status 2", false, "", "", "", "", 0, 0, 0},
      // A problem needs a message.
      {"a.c(3) : error: ", false, "", "", "", "", 0, 0, 0},
      {"a.c(3) : error:", false, "", "", "", "", 0, 0, 0},
      // vsdiag-run's fatal errors, and names with a drive or a colon.
      {"src/config.c(1) : fatal error: settings.h: No such file or directory", true, "src/config.c", "error", "",
       "settings.h: No such file or directory", 1, 1, whole_line_end},
      {"C:\\src\\a.c(3) : fatal error: 'x.h' file not found", true, "C:\\src\\a.c", "error", "",
       "'x.h' file not found", 3, 1, whole_line_end},
      {"C:/Users/me/a.c(8) : warning: w", true, "C:/Users/me/a.c", "warning", "", "w", 8, 1, whole_line_end},
      {"ab:\\c.c(2) : error: e", true, "ab:\\c.c", "error", "", "e", 2, 1, whole_line_end},
      // A fatal error as the compiler prints it is left to vsdiag-run.
      {"src/a.c:4: fatal error: x.h: No such file or directory", false, "", "", "", "", 0, 0, 0},
      // No file and line: nothing to mark.
      {"cc1: fatal error: a.c: No such file or directory", false, "", "", "", "", 0, 0, 0},
      {"collect2: error: ld returned 1 exit status", false, "", "", "", "", 0, 0, 0},
      {"make: *** [Makefile:4: app] Error 1", false, "", "", "", "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<vscode_marker> marker = problem_for(matchers, c.line);
    ASSERT_EQ(marker.has_value(), c.found);
    if (!marker) continue;
    EXPECT_EQ(marker->file, c.file);
    EXPECT_EQ(marker->severity, c.severity);
    EXPECT_EQ(marker->code, c.code);
    EXPECT_EQ(marker->message, c.message);
    EXPECT_EQ(marker->start_line, c.start_line);
    EXPECT_EQ(marker->end_line, c.start_line);
    EXPECT_EQ(marker->start_column, c.start_column);
    EXPECT_EQ(marker->end_column, c.end_column);
  }
}

// vsdiag-run's entries for the linker, make and the folders of sub-makes,
// read by the task: each entry at a place is one problem at that file, as
// vsdiag-run names it from its folder (/p), and the programs' own errors
// are none. Real output of make 4.3, GNU ld 2.40, ld.lld 14 and
// x86_64-w64-mingw32-ld 2.40, in folders renamed /p.
TEST(VsCode, ProblemsOfTheLinkerMakeAndSubMakes) {
  const std::vector<vscode_matcher> matchers = example_matchers();
  const std::string mingw_ld =
      "C:/msys64/mingw64/bin/../lib/gcc/x86_64-w64-mingw32/13.2.0/../../../../x86_64-w64-mingw32/bin/ld.exe: ";
  const struct {
    std::string line;
    std::string file, message;  // file empty: no problem
    double line_number;
    std::string severity = "error";
  } cases[] = {
      {"make[1]: Entering directory '/p/lib'", "", "", 0},
      {"Makefile:2: *** missing separator (did you mean TAB instead of 8 spaces?).  Stop.", "lib/Makefile",
       "missing separator (did you mean TAB instead of 8 spaces?).  Stop.", 2},
      {"src/stats.c:4:18: error: 'total' undeclared (first use in this function)", "lib/src/stats.c",
       "'total' undeclared (first use in this function)", 4},
      {"make[1]: *** No rule to make target 'src/table.c', needed by 'table'.", "", "", 0},
      {"make[1]: Leaving directory '/p/lib'", "", "", 0},
      // The top make's failure, caused by lib's errors: information at
      // the recipe, in the top's Makefile.
      {"make: *** [Makefile:2: all] Error 2", "Makefile", "make: *** [Makefile:2: all] Error 2", 2, "info"},
      {"/usr/bin/ld: /tmp/ccQpjsuS.o: in function `main':", "", "", 0},
      {"/p/src/report.c:6: undefined reference to `print_summary'", "/p/src/report.c",
       "undefined reference to `print_summary'", 6},
      {"report.c:(.text+0xf): undefined reference to `print_summary'", "", "", 0},
      {"ld.lld: error: undefined symbol: f", "", "", 0},
      {">>> referenced by main.c:3 (/p/main.c:3)", "/p/main.c", "undefined symbol: f", 3},
      {">>>               /tmp/main-595afd.o:(main)", "", "", 0},
      {"make: *** No rule to make target 'x.o'.  Stop.", "", "", 0},
      {mingw_ld + "C:/Users/u/AppData/Local/Temp/ccWVXqdE.o:report.c:(.text+0x18): undefined reference to "
                  "`print_summary'",
       "", "", 0},
      {mingw_ld + "C:/Users/u/AppData/Local/Temp/ccv3zmOC.o: in function `main':", "", "", 0},
      {"C:\\Users\\u\\proj/report.c:6: undefined reference to `print_summary'", "C:\\Users\\u\\proj/report.c",
       "undefined reference to `print_summary'", 6},
  };
  build_rules rules(directory_tracker("/p", false, [](const std::string& name) {
    return name == "/p/lib/Makefile" || name == "/p/lib/src/stats.c";
  }), rule_messages(catalog_languages()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string filtered = rewrite_line(c.line).text();
    std::string written;
    rules.judge(filtered, written);
    if (written.empty()) written = filtered;
    const std::optional<vscode_marker> marker = problem_for(matchers, written);
    ASSERT_EQ(marker.has_value(), !c.file.empty()) << written;
    if (!marker) continue;
    EXPECT_EQ(marker->file, c.file);
    EXPECT_EQ(marker->severity, c.severity);
    EXPECT_EQ(marker->message, c.message);
    EXPECT_EQ(marker->start_line, c.line_number);
  }
}

// Two problems on one line: vsdiag's form has no column, so the task's
// markers of one line differ only by severity and code, and VS Code keeps
// one of two that share both; vsdiag-run's keeps the column, and both, as
// raw GCC output read by $gcc does. Real GCC 12 output of
//   int f(void) { return first_missing + second_missing; }
//   int g(void) { int a, b; return 0; }
// and of recipe_clean.log's util.c.
TEST(VsCode, ProblemsOnOneLine) {
  const std::vector<vscode_matcher> task = example_matchers();
  const std::vector<vscode_matcher> gcc = gcc_matcher();
  const struct {
    const char* name;
    std::vector<std::string> raw;
    std::size_t through_vsdiag, through_vsdiag_run, raw_with_gcc;  // problems in the panel
  } cases[] = {
      {"two errors, no option: one is lost through vsdiag",
       {"fold.c:1:22: error: 'first_missing' undeclared (first use in this function)",
        "fold.c:1:38: error: 'second_missing' undeclared (first use in this function)"},
       1, 2, 2},
      {"two warnings of one option: one is lost through vsdiag",
       {"fold.c:2:22: warning: unused variable 'b' [-Wunused-variable]",
        "fold.c:2:19: warning: unused variable 'a' [-Wunused-variable]"},
       1, 2, 2},
      {"two warnings of two options: both kept",
       {"util.c:1:28: warning: unused variable 'spare' [-Wunused-variable]",
        "util.c:1:14: warning: unused parameter 'unused' [-Wunused-parameter]"},
       2, 2, 2},
      {"an error and a warning: both kept",
       {"fold.c:1:22: error: 'first_missing' undeclared (first use in this function)",
        "fold.c:1:54: warning: control reaches end of non-void function [-Wreturn-type]"},
       2, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rewritten;
    for (const std::string& line : c.raw) rewritten.push_back(rewrite_line(line).text());
    EXPECT_EQ(panel_problems(task, rewritten).size(), c.through_vsdiag);
    std::vector<std::string> listed;
    for (const listed_line& l : vsdiag_run_lines(c.raw)) listed.push_back(l.text());
    EXPECT_EQ(panel_problems(task, listed).size(), c.through_vsdiag_run);
    EXPECT_EQ(panel_problems(gcc, c.raw).size(), c.raw_with_gcc);
  }
}

// $gcc reads GCC's own form, column and all, and none of vsdiag's lines: on
// vsdiag's output it finds only the fatal errors that pass through, and on
// vsdiag-run's nothing. It is replaced by the task's matcher, not kept
// beside it.
TEST(VsCode, GccMatcherReadsOnlyRawOutput) {
  const std::vector<vscode_matcher> gcc = gcc_matcher();
  int raw = 0;
  for (const std::string& line : fixture_lines()) {
    const rewrite_result r = rewrite_line(line);
    const std::string text = r.text();
    SCOPED_TRACE(line);
    EXPECT_EQ(problem_for(gcc, text).has_value(), std::regex_match(text, gnu_fatal));
    EXPECT_FALSE(problem_for(gcc, vsdiag_run_judgement(line).text()).has_value());
    if (r.kind == line_kind::pass_through) continue;
    const std::optional<vscode_marker> marker = problem_for(gcc, line);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->start_line, parts_of(r).line);
    const bool has_column = std::regex_search(line, std::regex(R"(^.*?:\d+:\d+: )"));
    EXPECT_EQ(marker->start_column == marker->end_column, has_column);
    ++raw;
  }
  EXPECT_GE(raw, 20);
}

// Why the matcher names the line as a "location": with "line" and no
// "column", VS Code takes group 3 (here the word "error") as the column,
// which is no number, and the mark is empty at column 1.
TEST(VsCode, WithoutALocationTheThirdGroupIsTakenAsTheColumn) {
  const std::vector<vscode_matcher> matchers = read_matchers(R"({"tasks": [{"problemMatcher": {
      "owner": "vsdiag",
      "pattern": {"regexp": "^(.*?)\\((-?\\d+)\\) : (warning|error): (.*)$",
                  "file": 1, "line": 2, "severity": 3, "message": 4}}}]})");
  const std::optional<vscode_marker> marker = problem_for(matchers, "a.c(7) : error: x");
  ASSERT_TRUE(marker.has_value());
  EXPECT_EQ(marker->start_line, 7);
  EXPECT_EQ(marker->start_column, 1);
  EXPECT_EQ(marker->end_column, 1);
}

// VS Code's own $msCompile pattern (fillDefaults in problemMatcher.ts)
// wants blanks and a code between the category and its colon, so it reads
// neither vsdiag's form nor GCC's; the task brings its own matcher.
TEST(VsCode, BuiltInMsCompilePatternWantsACode) {
  const std::regex ms_compile(
      R"(^(?:\s*\d+>)?(\S.*)\((\d+|\d+,\d+|\d+,\d+,\d+,\d+)\)\s*:\s+((?:fatal +)?error|warning|info)\s+(\w+\d+)\s*:\s*(.*)$)");
  EXPECT_FALSE(std::regex_search(std::string("src/a.c(12) : error: x"), ms_compile));
  EXPECT_FALSE(std::regex_search(std::string("src/a.c(12) : warning: w"), ms_compile));
  EXPECT_TRUE(std::regex_search(std::string("src/a.c(12) : error C2065: x"), ms_compile));
}

// ---------------------------------------------------------------- examples

// The plain recipes that recipe_test.sh runs (under bash and sh, and under
// cmd.exe), for those who run vsdiag alone.
const std::string posix_recipe =
    R"({ make -k 2>&1 || echo "Makefile:1: error: make failed with status $?"; } | vsdiag)";
const std::string cmd_recipe =
    R"(cmd /v:on /c "make -k 2>&1 & if !errorlevel! neq 0 echo Makefile:1: error: make failed with status !errorlevel!" | vsdiag)";

std::string xml_unescaped(std::string s) {
  for (const auto& [entity, text] : std::vector<std::pair<std::string, std::string>>{
           {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    for (std::size_t i = s.find(entity); i != std::string::npos; i = s.find(entity, i + text.size()))
      s.replace(i, entity.size(), text);
  }
  return s;
}

// The value of attribute `name` in the first element at or after `from`.
std::string xml_attribute(const std::string& xml, std::size_t from, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t start = xml.find(key, from);
  if (start == std::string::npos) return "";
  const std::size_t end = xml.find('"', start + key.size());
  return xml_unescaped(xml.substr(start + key.size(), end - start - key.size()));
}

std::string folder_of(const std::string& path) { return path.substr(0, path.find_last_of("/\\") + 1); }

// Each target's Exec command, with $(Make) at its default, as Visual Studio's
// three NMake fields and the README give them; make runs in the project's
// own folder, beside the Makefile.
TEST(Examples, MsBuildProjectRunsMakeInItsOwnFolder) {
  const std::string project = read_file(VSDIAG_MSBUILD_PROJECT);
  const std::string readme = read_file(VSDIAG_README);
  ASSERT_NE(project.find("<Make Condition=\"'$(Make)' == ''\">make</Make>"), std::string::npos);
  for (const auto& [target, command] : std::vector<std::pair<std::string, std::string>>{
           {"Build", "vsdiag-run make -k"}, {"Rebuild", "vsdiag-run make -k -B"}, {"Clean", "vsdiag-run make clean"}}) {
    SCOPED_TRACE(target);
    const std::size_t at = project.find("<Target Name=\"" + target + "\">");
    ASSERT_NE(at, std::string::npos);
    std::string got = xml_attribute(project, at, "Command");
    const std::size_t make = got.find("$(Make)");
    ASSERT_NE(make, std::string::npos);
    EXPECT_EQ(got.replace(make, 7, "make"), command);
    EXPECT_EQ(xml_attribute(project, at, "WorkingDirectory"), "$(MSBuildProjectDirectory)");
    EXPECT_NE(readme.find("`" + command + "`"), std::string::npos);
  }
  EXPECT_NE(readme.find("Command=\"vsdiag-run make -k\""), std::string::npos);
}

// MSBuild and Visual Studio resolve a relative name in an error against the
// project's folder, and the task's fileLocation, autoDetect, against the
// workspace folder (a name that is not there is taken as absolute): the
// example's folder for both. Every file named at a line in vsdiag-run's
// output of the example build is there; what has no line is a tool's own
// error (collect2, vsdiag-run), which VS Code does not list.
TEST(Examples, NamesInTheExampleLogOpenFromTheProjectsFolder) {
  const std::string folder = folder_of(VSDIAG_MSBUILD_PROJECT);
  EXPECT_FALSE(read_file(folder + "Makefile").empty());
  const std::vector<vscode_matcher> task = example_matchers();
  int named = 0, tools = 0;
  for (const char* log : {"example_build_gcc.log", "example_build_clang.log"}) {
    std::istringstream log_lines(read_file(std::string(VSDIAG_FIXTURES) + "/" + log) +
                                 failure_line("make -k exited with status 2", "\n"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log_lines, line);) lines.push_back(line);
    for (const listed_line& r : vsdiag_run_lines(lines)) {
      const std::string text = r.text();
      SCOPED_TRACE(text);
      const std::optional<vscode_marker> marker = problem_for(task, text);
      if (marker) {
        const std::string path = marker->file[0] == '/' ? marker->file : folder + marker->file;
        EXPECT_TRUE(std::ifstream(path).good()) << path;
      }
      const std::optional<msbuild_parts> got = msbuild_parse(text);
      if (!got) continue;
      if (got->line == 0) {
        EXPECT_FALSE(marker.has_value());
        EXPECT_FALSE(std::ifstream(folder + got->origin).good());
        ++tools;
        continue;
      }
      EXPECT_TRUE(marker.has_value());
      EXPECT_TRUE(std::ifstream(folder + got->origin).good()) << folder + got->origin;
      ++named;
    }
  }
  EXPECT_EQ(named, 12);  // three warnings, two errors and the fatal error of each log
  // The linker driver's failure (collect2, clang), ld's error at an
  // object's section and vsdiag-run's, in each log.
  EXPECT_EQ(tools, 6);
}

// `file` as the Error List tables name it: an absolute name inside
// `folder`, a Windows folder, in either slash and any case, is
// "<project>/" and the rest with '/'; any other name is as it is.
std::string as_in_table(const std::string& file, std::string folder) {
  std::string slashed = file;
  for (std::string* s : {&slashed, &folder})
    for (char& c : *s) c = c == '\\' ? '/' : c;
  if (folder.empty() || slashed.size() <= folder.size() + 1 || slashed[folder.size()] != '/') return file;
  for (std::size_t i = 0; i < folder.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(slashed[i])) != std::tolower(static_cast<unsigned char>(folder[i])))
      return file;
  return "<project>" + slashed.substr(folder.size());
}

// The problems that the task's matchers make of LOGS/RUN.log, what
// vsdiag-run printed in the folder that LOGS/RUN.folder names, are the rows
// of the Error List table TABLE that have a line, each once, and each is in
// a file of the example: relative to the workspace folder, or absolute
// inside the run's folder. Prints them as the Problems panel lists them.
void expect_problems_of_run(const std::string& logs, const std::string& run, const std::string& table_name) {
  SCOPED_TRACE(run);
  const std::vector<vscode_matcher> matchers = example_matchers();
  const std::string examples = folder_of(VSDIAG_MSBUILD_PROJECT);
  std::vector<std::string> lines;
  std::istringstream log(read_file(logs + "/" + run + ".log"));
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the terminal's line ends
    lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty());
  std::string folder = read_file(logs + "/" + run + ".folder");
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  // The table's rows with a line: severity, file, line, part of the message.
  std::vector<std::vector<std::string>> rows;
  std::istringstream table(read_file(std::string(VSDIAG_ERROR_LIST_TABLES) + "/error_list_" + table_name + ".tsv"));
  for (std::string row; std::getline(table, row);) {
    if (row.empty() || row[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream cut(row);
    for (std::string cell; std::getline(cut, cell, '\t');) cells.push_back(cell);
    if (cells.size() == 4 && !cells[2].empty() && cells[2] != "*") rows.push_back(cells);
  }
  ASSERT_FALSE(rows.empty());
  const std::vector<vscode_marker> problems = panel_problems(matchers, lines);
  std::printf("\n== VS Code's problems, %s (in %s)\n%-8s %-5s %s\n", run.c_str(), folder.c_str(), "Severity", "Line",
              "File");
  std::vector<int> found(rows.size(), 0);
  for (const vscode_marker& p : problems) {
    std::printf("%-8s %-5.0f %s\n", p.severity.c_str(), p.start_line, p.file.c_str());
    SCOPED_TRACE(p.file + ":" + std::to_string(p.start_line) + ": " + p.message);
    const std::string file = as_in_table(p.file, folder);
    const std::string in_examples = file.rfind("<project>/", 0) == 0 ? file.substr(10) : file;
    // A note (information) is at a place of the example's or of the
    // system's headers, and no entry of MSBuild's table.
    if (p.severity == "info" && in_examples[0] == '/') {
      EXPECT_TRUE(std::ifstream(in_examples).good()) << "a problem in a file that is not there";
      continue;
    }
    EXPECT_TRUE(std::ifstream(examples + in_examples).good()) << "a problem in a file that is not there";
    if (p.severity == "info") continue;
    int matches = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string severity = rows[i][0] == "fatal error" ? "error" : rows[i][0];
      if (file == rows[i][1] && p.start_line == std::stod(rows[i][2]) && p.severity == severity &&
          (p.message + " [" + p.code + "]").find(rows[i][3]) != std::string::npos) {
        ++found[i];
        ++matches;
      }
    }
    EXPECT_EQ(matches, 1) << "a problem that is not one row of the table";
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(found[i], 1) << "not one problem: " << rows[i][1] << ":" << rows[i][2] << ": " << rows[i][3];
}

// What vsdiag-run printed in the Windows run of the Error List test
// (tests/windows/error_list_test.sh, VSDIAG_VSCODE_LOGS=FOLDER), read by
// the task's matchers: the problems are the rows of that run's table that
// have a line, the fatal error, lib/'s and the linker's too, each once;
// the failure itself and the lines of programs that name no line (make's
// own error included) are no problem. Skipped without the logs.
TEST(VsCode, ProblemsOfTheWindowsRun) {
  const char* logs = std::getenv("VSDIAG_VSCODE_LOGS");
  if (logs == nullptr || *logs == '\0') GTEST_SKIP() << "VSDIAG_VSCODE_LOGS names no folder";
  for (const char* run : {"gcc", "clang", "repaired"}) expect_problems_of_run(logs, run, run);
}

// The same of vsdiag-run's native run of the example in its own folder, as
// the task runs it (tests/example_run_test.sh, VSDIAG_VSCODE_NATIVE_LOGS
// with gcc.log or clang.log), against the Windows run's table of the same
// compiler: the same problems at the same places. Skipped without the logs.
TEST(VsCode, ProblemsOfTheNativeRun) {
  const char* logs = std::getenv("VSDIAG_VSCODE_NATIVE_LOGS");
  if (logs == nullptr || *logs == '\0') GTEST_SKIP() << "VSDIAG_VSCODE_NATIVE_LOGS names no folder";
  int runs = 0;
  for (const char* run : {"gcc", "clang"}) {
    if (!std::ifstream(std::string(logs) + "/" + run + ".log").good()) continue;
    expect_problems_of_run(logs, run, run);
    ++runs;
  }
  EXPECT_GE(runs, 1) << "no gcc.log or clang.log in " << logs;
}

TEST(Examples, VsCodeTaskAndPlainRecipes) {
  const json tasks = json_reader(read_file(VSDIAG_VSCODE_TASKS)).value();
  const json& task = tasks.get("tasks")->items.at(0);
  EXPECT_EQ(task.get("type")->str, "shell");
  EXPECT_EQ(task.get("command")->str, "vsdiag-run make -k");
  EXPECT_EQ(task.get("windows"), nullptr);  // the same command everywhere

  // The plain recipes: tested by recipe_test.sh, taught by the README and
  // the man page, the page with roff's escaped minus signs.
  const std::string tested = read_file(VSDIAG_RECIPE_TEST);
  EXPECT_NE(tested.find(posix_recipe), std::string::npos);
  EXPECT_NE(tested.find(cmd_recipe), std::string::npos);
  const std::string readme = read_file(VSDIAG_README);
  EXPECT_NE(readme.find("```\n" + posix_recipe + "\n```"), std::string::npos);
  EXPECT_NE(readme.find("```\n" + cmd_recipe + "\n```"), std::string::npos);
  std::string page = read_file(VSDIAG_MAN_PAGE);
  for (std::size_t i; (i = page.find("\\-")) != std::string::npos;) page.erase(i, 1);
  EXPECT_NE(page.find(posix_recipe), std::string::npos);
  EXPECT_NE(page.find(cmd_recipe), std::string::npos);
  // The same as the Command of an MSBuild Exec task, which is XML.
  EXPECT_EQ(xml_attribute(page, page.find("<Exec Command="), "Command"), cmd_recipe);
}

}  // namespace
