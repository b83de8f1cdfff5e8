// The rule as the README states it, run through the filter: the examples
// that show what a rewritten line loses, and every row of the README's
// tables under "What is rewritten", vsdiag-run's fatal errors included.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_rules.h"
#include "filter.h"
#include "memory_io.h"
#include "rules_model.h"

namespace {

TEST(DocumentedRule, Examples) {
  const struct {
    std::string input, output;
    int status;
  } cases[] = {
      // Text between the line number and the message colon is dropped, and
      // so is text between that colon and the marker.
      {"Tests: 12 passed, 0 failed: error: none\n", "Tests(12) : error: none\n", 1},
      {"a.c:12abc: error: x\n", "a.c(12) : error: x\n", 1},
      {"a.c:5 (in f): warning: y\n", "a.c(5) : warning: y\n", 0},
      {"a.c:12:5: in expansion: error: x\n", "a.c(12) : error: x\n", 1},
      // Blanks before the number: space, tab, vertical tab, form feed, CR.
      {"a.c: \t\v\f\r+007: error: x\n", "a.c(7) : error: x\n", 1},
      // The line feed ends the line, so a number after it is on another.
      {"a.c:\n3: error: x\n", "a.c:\n3: error: x\n", 0},
      // A source excerpt that quotes a diagnostic is one by the same rule.
      {"    2 |   puts(\"p.c:1: error: x\");\n", "    2 |   puts(\"p.c(1) : error: x\");\n", 1},
      // Driver, preprocessor and assembler errors have no line number after
      // the first colon, or no marker.
      {"gcc: error: unrecognized command-line option '-Wfoo'\n", "", 0},
      {"cc1: error: '-Werror=foo': no option '-Wfoo'\n", "", 0},
      {"<command-line>: error: macro names must be identifiers\n", "", 0},
      {"bad.s:2: Error: no such instruction: `movz %eax'\n", "", 0},
      {"a.c:(.text+0xa): undefined reference to `f'\n", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const run_outcome r = run(c.input);
    EXPECT_EQ(r.output, c.output.empty() ? c.input : c.output);
    EXPECT_EQ(r.status, c.status);
  }
}

// The cells of a Markdown table row; "\|" stands for a bar inside a cell.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      out.push_back(cell);
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return out;
}

// The text of the code span that a cell begins with, or "" when it has none.
// A span opened with two backquotes ends at the next two, and holds single
// ones, with a blank inside each end.
std::string leading_code(const std::string& cell) {
  const std::size_t open = cell.find_first_not_of(' ');
  if (open == std::string::npos || cell[open] != '`') return "";
  const std::string fence = cell.compare(open, 2, "``") == 0 ? "``" : "`";
  const std::size_t close = cell.find(fence, open + fence.size());
  if (close == std::string::npos) return "";
  std::string code = cell.substr(open + fence.size(), close - open - fence.size());
  if (fence.size() == 2 && code.size() >= 2 && code.front() == ' ' && code.back() == ' ')
    code = code.substr(1, code.size() - 2);
  return code;
}

// A line as ld prints it, for a table line that shows its quotes as two '.
std::string as_ld_prints(std::string line) {
  const std::size_t quote = line.find(" '");
  if (quote != std::string::npos &&
      (line.find(": undefined reference") != std::string::npos ||
       line.find(": multiple definition") != std::string::npos || line.find("in function '") != std::string::npos))
    line[quote + 1] = '`';
  return line;
}

// The code spans of a cell, one a line, joined by <br>.
std::vector<std::string> code_lines(const std::string& cell) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t br = cell.find("<br>", at);
    lines.push_back(as_ld_prints(leading_code(cell.substr(at, br == std::string::npos ? br : br - at))) + "\n");
    at = br == std::string::npos ? br : br + 4;
  }
  return lines;
}

std::string readme_section(const std::string& title) {
  std::ifstream file(VSDIAG_README);
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  const std::size_t start = all.find("\n## " + title + "\n");
  if (start == std::string::npos) return "";
  return all.substr(start, all.find("\n## ", start + 1) - start);
}

TEST(DocumentedRule, ReadmeTablesSayWhatTheFilterDoes) {
  // Rows of an "input | output" table are rewritten as they say; the lines
  // of a "line | why" table pass through and leave the status at 0; those
  // of a "build prints | vsdiag-run writes" table pass through vsdiag, and
  // vsdiag-run writes them as they say, an error when it rewrites them.
  std::istringstream section(readme_section("What is rewritten"));
  std::string header;
  int rewritten = 0, passed = 0, fatal = 0, rows = 0;
  for (std::string row; std::getline(section, row);) {
    if (row.rfind("| ", 0) != 0 || row.rfind("| ---", 0) == 0) continue;
    const std::vector<std::string> c = cells(row);
    ASSERT_GE(c.size(), 2u) << row;
    if (row.rfind("| `", 0) != 0) {
      header = c[0] + "|" + c[1];
      continue;
    }
    SCOPED_TRACE(row);
    const std::string input = leading_code(c[0]) + "\n";
    const run_outcome r = run(input);
    if (header == " input | output ") {
      const std::string output = leading_code(c[1]) + "\n";
      EXPECT_EQ(r.output, output);
      EXPECT_EQ(r.status, output.find(") : error:") != std::string::npos ? 1 : 0);
      ++rewritten;
    } else if (header == " line | why ") {
      EXPECT_EQ(r.output, input);
      EXPECT_EQ(r.status, 0);
      ++passed;
    } else if (header == " row | build prints ") {
      // Each line through vsdiag, then the rules, in turn; the last is the row's.
      ASSERT_EQ(c.size(), 3u);
      const std::vector<std::string> lines = code_lines(c[1]);
      build_rules rules(directory_tracker("/home", false, no_file), rule_messages(catalog_languages()));
      judgement j;
      std::string out, last;
      for (const std::string& line : lines) {
        last.clear();
        rewrite_line(line).append_keeping_column_to(last);
        out.clear();
        j = rules.judge_line(last, out);
      }
      EXPECT_EQ(j.row, leading_code(c[0]));
      std::string listed;
      if (!leading_code(c[2]).empty())
        for (const std::string& line : code_lines(c[2])) listed += line;
      EXPECT_EQ(out.empty() ? last : out, listed.empty() ? last : listed);
      ++rows;
    } else if (header == " build prints | vsdiag-run writes ") {
      EXPECT_EQ(r.output, input);
      EXPECT_EQ(r.status, 0);
      // ld quotes with ` and ', the table with two ' for its code spans.
      std::string printed = input;
      const std::size_t quote = printed.find(" '");
      if (printed.find(": undefined reference") != std::string::npos ||
          printed.find(": multiple definition") != std::string::npos)
        if (quote != std::string::npos) printed[quote + 1] = '`';
      memory_io memory(printed);
      build_rules rules(directory_tracker("/home", false, no_file), rule_messages(catalog_languages()));
      const int status = run_filter_with_rules(memory, rules);
      std::string output = leading_code(c[1]) + "\n";
      if (printed != input) output[output.find(" '") + 1] = '`';
      EXPECT_EQ(memory.output, output);
      EXPECT_EQ(status, output != printed ? 1 : 0);
      ++fatal;
    } else {
      ADD_FAILURE() << "a row of an unknown table: " << header;
    }
  }
  EXPECT_GT(rewritten, 0) << "no input | output rows in README.md";
  EXPECT_GT(passed, 0) << "no line | why rows in README.md";
  EXPECT_GT(fatal, 0) << "no build prints | vsdiag-run writes rows in README.md";
  EXPECT_GT(rows, 0) << "no row | build prints | vsdiag-run writes rows in README.md";
}

}  // namespace
