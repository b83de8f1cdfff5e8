// The line that vsdiag-run adds: one line, passed through by vsdiag's rule
// and by vsdiag-run's fatal error rule whatever the command's text holds.
#include <gtest/gtest.h>

#include <string>

#include "failure_line.h"
#include "build_rules.h"
#include "memory_io.h"
#include "rules_model.h"
#include "rewrite.h"

namespace {

TEST(FailureLine, NoCommandTextMakesItADiagnosticOrBreaksTheLine) {
  const struct {
    std::string command;
    std::string shown;
  } cases[] = {
      {"make -k", "make -k"},
      {"C:\\Tools\\make.exe -k \"a b\"", "C:\\Tools\\make.exe -k \"a b\""},
      // Texts that are diagnostics of their own, in every form the rules take.
      {"make CFLAGS=-DX=a: warning: b", "make CFLAGS=-DX=a: warning: b"},
      {"warning: x", "warning: x"},
      {"error:", "error:"},
      {"a.c:1: error: x", "a.c:1: error: x"},
      {"1:2: warning: x", "1:2: warning: x"},
      {"src/a.c:1:10: fatal error: x.h: No such file or directory",
       "src/a.c:1:10: fatal error: x.h: No such file or directory"},
      {"C:\\a.c:7: error: x", "C:\\a.c:7: error: x"},
      {"C:/a.c:7: fatal error: x", "C:/a.c:7: fatal error: x"},
      {"a(1) : error: x", "a(1) : error: x"},
      // Control characters become blanks: one line, whatever they were.
      {"make a:\nb.c:1: error: x", "make a: b.c:1: error: x"},
      {"make a\tb\r\nc\x7f" "d", "make a b  c d"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_command(c.command), c.shown) << c.command;
    for (const std::string& what : {c.shown + " exited with status 2",
                                    "cannot run " + c.shown + ": No such file or directory"}) {
      for (const char* line_end : {"\n", "\r\n"}) {
        const std::string line = failure_line(what, line_end);
        SCOPED_TRACE(line);
        EXPECT_EQ(line, "vsdiag-run: error: " + what + line_end);
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        const rewrite_result r = rewrite_line(line);
        EXPECT_EQ(r.kind, line_kind::pass_through);
        EXPECT_EQ(r.text(), line);
        build_rules rules(directory_tracker("/home", false, no_file), rule_messages(catalog_languages()));
        std::string judged;
        EXPECT_FALSE(rules.judge(line, judged));
        EXPECT_EQ(judged, "");
      }
    }
  }
}

}  // namespace
