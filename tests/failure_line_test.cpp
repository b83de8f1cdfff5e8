// The line that vsdiag-run adds: rewritten as an error by the filter's own
// rule, whatever the command's text holds.
#include <gtest/gtest.h>

#include <string>

#include "failure_line.h"
#include "rewrite.h"

namespace {

TEST(FailureLine, CommandTextCannotFormAMarkerNorBreakTheLine) {
  const struct {
    std::string command;
    std::string shown;
  } cases[] = {
      {"make -k", "make -k"},
      {"C:\\Tools\\make.exe -k \"a b\"", "C:\\Tools\\make.exe -k \"a b\""},
      {"make CFLAGS=-DX=a: warning: b", "make CFLAGS=-DX=a:warning:b"},
      {"make x: error: y", "make x:error:y"},
      {"make a:  b a:\tb", "make a:b a:b"},
      {"warning: x", "\"warning:x\""},
      {"error:", "\"error:\""},
      {"warnings: x", "warnings:x"},
      {"make a\tb\r\nc\x7f" "d", "make a b  c d"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_command(c.command), c.shown) << c.command;
    for (const std::string& what : {c.shown + " exited with status 2",
                                    "cannot run " + c.shown + ": No such file or directory"}) {
      const std::string line = failure_line(what);
      const rewrite_result r = rewrite_line(line);
      EXPECT_EQ(r.kind, line_kind::error) << line;
      EXPECT_EQ(r.text(), "vsdiag-run(1) : error: " + what + "\n");
      EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
  }
}

}  // namespace
