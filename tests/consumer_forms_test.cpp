// What vsdiag writes must be what its consumers parse: the Visual Studio
// Output window and MSBuild, and the VS Code problem matcher in
// examples/vscode/tasks.json. Checked on the real compiler output of the
// example build (tests/fixtures).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
  for (const char* name : {"example_build_gcc.log", "example_build_clang.log"}) {
    std::istringstream log(read_file(std::string(VSDIAG_FIXTURES) + "/" + name));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
  }
  return lines;
}

struct diagnostic {
  std::string file, line, kind, message;
};

// The parts that vsdiag put into a rewritten line.
diagnostic parts_of(const rewrite_result& r) {
  const std::string marker = r.kind == line_kind::warning ? ": warning:" : ": error:";
  std::string message(r.rest.substr(marker.size()));
  message.erase(0, message.find_first_not_of(' '));
  return {std::string(r.file), (r.negative ? "-" : "") + std::string(r.line_digits),
          r.kind == line_kind::warning ? "warning" : "error", message};
}

// Microsoft's documented form of a diagnostic that the Visual Studio Output
// window jumps from and MSBuild's Exec task counts:
//   origin : [subcategory] category [code] : text
// with an origin of file(line), where the origin may begin with a drive
// letter and its colon. Written here from that description.
const std::regex msbuild_canonical(
    R"(^\s*(?:((?:\d+>)?[A-Za-z]?:[^:]*|[^:]*):)?((?:[^:]*? )?)(error|warning)(?: \s*([^: ]*))?\s*:(.*)$)",
    std::regex::ECMAScript | std::regex::icase);
const std::regex msbuild_origin(R"(^(?:\d+>)?(.*)\(([0-9,-]*)\)\s*$)");

std::string trim(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

TEST(ConsumerForms, RewrittenLinesFitTheMsBuildCanonicalForm) {
  int checked = 0;
  for (const std::string& line : fixture_lines()) {
    const rewrite_result r = rewrite_line(line);
    if (r.kind == line_kind::pass_through) continue;
    const std::string text = r.text();
    SCOPED_TRACE(text);
    const diagnostic want = parts_of(r);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, msbuild_canonical));
    EXPECT_EQ(m[3].str(), want.kind);
    EXPECT_EQ(m[4].str(), "");  // no code: MSBuild leaves it empty
    EXPECT_EQ(trim(m[5].str()), trim(want.message));
    const std::string origin = m[1].str();
    std::smatch o;
    ASSERT_TRUE(std::regex_match(origin, o, msbuild_origin)) << origin;
    EXPECT_EQ(o[1].str(), want.file);
    EXPECT_EQ(o[2].str(), want.line);
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

// The "regexp" of the problem matcher, as the JSON file spells it.
std::string vscode_pattern() {
  const std::string json = read_file(VSDIAG_VSCODE_TASKS);
  const std::string key = "\"regexp\": \"";
  std::size_t i = json.find(key);
  EXPECT_NE(i, std::string::npos);
  std::string pattern;
  for (i += key.size(); i < json.size() && json[i] != '"'; ++i) {
    if (json[i] == '\\') ++i;  // \\ and \" in JSON
    pattern += json[i];
  }
  return pattern;
}

TEST(ConsumerForms, VsCodeProblemMatcherFindsEveryRewrittenLineAndNothingElse) {
  const std::regex matcher(vscode_pattern());
  int matched = 0;
  for (const std::string& line : fixture_lines()) {
    const rewrite_result r = rewrite_line(line);
    const std::string text = r.text();
    SCOPED_TRACE(text);
    std::smatch m;
    const bool found = std::regex_match(text, m, matcher);
    EXPECT_EQ(found, r.kind != line_kind::pass_through);
    if (!found) continue;
    const diagnostic want = parts_of(r);
    EXPECT_EQ(m[1].str(), want.file);
    EXPECT_EQ(m[2].str(), want.line);
    EXPECT_EQ(m[3].str(), want.kind);
    EXPECT_EQ(m[4].str(), want.message);
    ++matched;
  }
  EXPECT_GE(matched, 10);
}

TEST(ConsumerForms, DrivePathsAndNegativeLinesStillParse) {
  const std::regex matcher(vscode_pattern());
  for (const char* line : {"C:\\work\\src\\a.c:7:1: error: expected ';'",
                           "  In file included from b.h:3: warning: w", "a.c:-3: error: x"}) {
    const std::string text = rewrite_line(line).text();
    SCOPED_TRACE(text);
    EXPECT_TRUE(std::regex_match(text, msbuild_canonical));
    EXPECT_TRUE(std::regex_match(text, matcher));
  }
}

}  // namespace
