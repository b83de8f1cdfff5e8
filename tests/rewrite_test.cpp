#include "rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marker_search.h"

namespace {

using namespace std::string_literals;

constexpr line_kind P = line_kind::pass_through;
constexpr line_kind W = line_kind::warning;
constexpr line_kind E = line_kind::error;

struct rewrite_case {
  std::string input;
  line_kind kind;
  std::string output;  // empty: the input, unchanged
};

void check(const std::vector<rewrite_case>& cases) {
  for (const rewrite_case& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    const rewrite_result r = rewrite_line(c.input);
    const std::string expected = c.output.empty() ? c.input : c.output;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.text(), expected);
    EXPECT_EQ(r.size(), expected.size());
  }
}

TEST(RewriteLine, OutputForms) {
  check({
      {"a.c:12:5: warning: shadowed x\n", W, "a.c(12) : warning: shadowed x\n"},
      {"a.c:12: error: expected expression\n", E, "a.c(12) : error: expected expression\n"},
      {"a.c:1: error:\n", E, "a.c(1) : error:\n"},
      {"a.c:4: warning: x", W, "a.c(4) : warning: x"},
      {":5: error: x\n", E, "(5) : error: x\n"},
      {"  In file included from a.c:3: error: x\n", E,
       "  In file included from a.c(3) : error: x\n"},
      {"a.c:2: error: x\r\n", E, "a.c(2) : error: x\r\n"},
  });
}

TEST(RewriteLine, SplitColonAndDrivePrefix) {
  check({
      {"C:\\src\\a.c:3:1: error: x\n", E, "C:\\src\\a.c(3) : error: x\n"},
      {"xyz:\\a.c:3: error: e\n", E, "xyz:\\a.c(3) : error: e\n"},
      // A drive letter's colon followed by a slash is a drive prefix too,
      // as in the absolute paths that CMake hands GCC on Windows.
      {"C:/src/a.c:3:1: error: x\n", E, "C:/src/a.c(3) : error: x\n"},
      {"c:/mingw/include/stdio.h:9:2: warning: w\n", W,
       "c:/mingw/include/stdio.h(9) : warning: w\n"},
      {"z:/a.c:3: error: e\n", E, "z:/a.c(3) : error: e\n"},
      {"C:/src/a.c: In function 'main':\n", P, ""},
      {"C:/src/a.c has no second colon\n", P, ""},
      // Only a single ASCII letter at the start of the line makes a drive.
      {"ab:/x.c:3: error: e\n", P, ""},
      {"http://host:80: error: x\n", P, ""},
      {" C:/a.c:3: error: x\n", P, ""},
      {"1:/a.c:3: error: x\n", P, ""},
      {"\xc3:/a.c:3: error: x\n", P, ""},
      {"C:a.c:3: error: x\n", P, ""},
      {"C:\\src\\a.c has no second colon\n", P, ""},
      // The drive test is made once: a second backslash does not move on.
      {"C:\\a:\\b.c:3: error: x\n", P, ""},
      {"no colon at all\n", P, ""},
      {"a.c: In function main:\n", P, ""},
  });
}

TEST(RewriteLine, LineNumbers) {
  check({
      {"a.c:+12: error: x\n", E, "a.c(12) : error: x\n"},
      {"a.c: 007: warning: z\n", W, "a.c(7) : warning: z\n"},
      {"a.c:\t\v\f\r 3: warning: z\n", W, "a.c(3) : warning: z\n"},
      {"a.c:-3: error: x\n", E, "a.c(-3) : error: x\n"},
      {"a.c:0: error: x\n", E, "a.c(0) : error: x\n"},
      {"a.c:000: error: x\n", E, "a.c(0) : error: x\n"},
      {"a.c:-0: error: x\n", E, "a.c(0) : error: x\n"},
      {"a.c:-00: error: x\n", E, "a.c(0) : error: x\n"},
      {"a.c:0x1F: error: x\n", E, "a.c(0) : error: x\n"},
      {"a.c:+: error: x\n", P, ""},
      {"a.c:- 3: error: x\n", P, ""},
      {"a.c:x12: error: x\n", P, ""},
      // Exact values however many digits: no wrap, no saturation.
      {"a.c:4294967297: error: x\n", E, "a.c(4294967297) : error: x\n"},
      {"a.c:-99999999999999999999999: error: x\n", E,
       "a.c(-99999999999999999999999) : error: x\n"},
  });
}

TEST(RewriteLine, ColumnAndMessagePosition) {
  check({
      {"a.c:12:5: note: declared here\n", P, ""},
      {"a.c:12:5: in expansion: error: x\n", E, "a.c(12) : error: x\n"},
      {"a.c:12:5 error: x\n", P, ""},
      {"a.c:12:5 foo: error: x\n", E, "a.c(12) : error: x\n"},
      {"a.c:12:x: error: y\n", E, "a.c(12) : error: y\n"},
      {"a.c:12 foo: error: y\n", E, "a.c(12) : error: y\n"},
      {"a.c:12: 5 items: error: x\n", E, "a.c(12) : error: x\n"},
      {"a.c:12:-5: error: x\n", E, "a.c(12) : error: x\n"},
      {"a.c:12\n", P, ""},
      {"a.c:12:5\n", P, ""},
      // The column's white space may reach past the line feed's place.
      {"a.c:12:\n", P, ""},
  });
}

TEST(RewriteLine, Markers) {
  check({
      {"a.c:3:10: fatal error: x.h: No such file or directory\n", P, ""},
      {"a.c:7:1: warning: x: error: y\n", W, "a.c(7) : warning: x: error: y\n"},
      {"a.c:7:1: error: x: warning: y\n", W, "a.c(7) : warning: y\n"},
      {"a.c:7:1: error: x" + std::string(300, ' ') + ": warning: y\n", W, "a.c(7) : warning: y\n"},
      // Bytes judged alone are one line, whatever line feeds they hold.
      {"a.c:7:1: error: x\n: warning: y", W, "a.c(7) : warning: y"},
      {"x:\na.c:7:1: error: x\n", P, ""},
      {"a.c:12:5: Warning: x\n", P, ""},
      {"a.c:12:5:warning: x\n", P, ""},
      {"a.c:12:5: warning x\n", P, ""},
      {"a.c:12:5:  error: x\n", P, ""},
      {"50% done: x\n", P, ""},
      {"a.c:1: error: 100%s %d %n\n", E, "a.c(1) : error: 100%s %d %n\n"},
      {"collect2: error: ld returned 1 exit status\n", P, ""},
      {"make: *** [all] Error 1\n", P, ""},
      {"/usr/bin/ld: a.o: in function `main':\n", P, ""},
  });
}

TEST(RewriteLine, NulIsAnOrdinaryByte) {
  check({
      {"a\0.c:1: error: x\0y\n"s, E, "a\0.c(1) : error: x\0y\n"s},
      {"a.c:1\0: error: x\n"s, E, "a.c(1) : error: x\n"s},
      {"a.c:\0" "1: error: x\n"s, P, ""},
      {"a.c:1:\0: error: x\n"s, E, "a.c(1) : error: x\n"s},
      {"a.c:1:\0" "2: error: x\n"s, E, "a.c(1) : error: x\n"s},
      {"a.c:1:2\0: warning: x\n"s, W, "a.c(1) : warning: x\n"s},
      {"a.c:1:2:\0warning: x\n"s, P, ""},
  });
}

TEST(RewriteLine, RewrittenTextMayOutgrowItsLine) {
  const std::string letters(243, 'x');
  const std::string input = "a:1: error:" + letters + "\n";
  ASSERT_EQ(input.size(), 255u);
  const rewrite_result r = rewrite_line(input);
  EXPECT_EQ(r.kind, E);
  EXPECT_EQ(r.text(), "a(1) : error:" + letters + "\n");
  EXPECT_EQ(r.text().size(), 257u);
}

TEST(RewriteLine, RewrittenTextPassesThroughWhenFedAgain) {
  for (const char* line : {"a.c:12:5: warning: x\n", "C:\\a.c:3: error: y\n",
                           "C:/a.c:3: error: y\n",
                           "a.c:12:5: in expansion: error: x\n"}) {
    const std::string once = rewrite_line(line).text();
    const rewrite_result twice = rewrite_line(once);
    EXPECT_EQ(twice.kind, P) << once;
    EXPECT_EQ(twice.text(), once);
  }
}

TEST(FindMarker, EveryRewrittenLineHoldsOne) {
  // The filter passes lines without a marker unjudged.
  for (const char* line : {"a.c:12:5: warning: x\n", "C:\\a.c:3: error: y\n", "C:/a.c:3: error: y",
                           "a.c:+007: error: x\n", "a.c:12:5: in expansion: error: x: warning: y\n"}) {
    SCOPED_TRACE(line);
    ASSERT_NE(rewrite_line(line).kind, P);
    const marker_scan scan = find_marker(line, 0);
    EXPECT_LT(scan.position, std::string_view(line).size());
    EXPECT_FALSE(scan.cut_short);
  }
}

TEST(RewriteLine, WhatTheSearchFoundGivesTheSameJudgement) {
  // The filter hands rewrite_line what the search found in the whole line
  // (its first colon, its first marker, its first warning marker), while
  // the judged bytes may stop short of any of them: the judgement is that
  // of the bytes alone.
  const std::vector<std::string> lines = {
      "a.c:12:5: warning: x\n",
      "a.c:12:5: error: x\n",
      "a.c:12:5: error: x: warning: y\n",
      "a.c:12:5: error: warning: y\n",  // the warning marker begins at the error marker's last colon
      "C:\\a.c:12: error: x: warning: y\n",
      "C:/" + std::string(40, 'd') + "/a.c:12: error: x" + std::string(40, ' ') + ": warning: y\n",
      "a.c:12:5: error: x" + std::string(300, ' ') + ": warning: y\n",  // further than the search looks with the line feed
      "a.c:12:5: error: x: error: y\n",
      "a.c:12:5: warning: x: error: y\n",
      "a: error: b.c:3: warning: y\n",   // the first marker comes before the message
      "a: error: b.c:3: x\n",
      "a.c: error: 12: x\n",
      "a.c:12:5: in expansion: error: x\n",
  };
  for (const std::string& whole : lines) {
    marked_line found;
    ASSERT_EQ(find_marked_lines(whole, 0, &found, 1).count, 1u) << whole;
    for (std::size_t judged = 1; judged <= whole.size(); ++judged) {
      const std::string_view line(whole.data(), judged);
      SCOPED_TRACE(std::string(line));
      const rewrite_result plain = rewrite_line(line);
      const rewrite_result hinted = rewrite_line(line, found, 0);
      EXPECT_EQ(hinted.kind, plain.kind);
      EXPECT_EQ(hinted.text(), plain.text());
    }
  }
}

}  // namespace
