// vsdiag-run's rules beyond vsdiag's, on the bytes that the filter writes,
// however the command's output was read: fatal errors by rewrite_line's
// rule with the fatal marker in place of the error marker; the linker's
// and make's errors; the names of every listed line resolved from the
// folders that make's directory lines name.
#include "build_rules.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "memory_io.h"

namespace {

// The files that exist, for the rules under test.
std::set<std::string>& files() {
  static std::set<std::string> names;
  return names;
}
bool test_file(const std::string& name) { return files().count(name) > 0; }

// Runs the rules over `lines` in turn, from the folder /p, and returns what
// they wrote for each (the line itself when they left it) and, in
// `errors`, how many they listed as errors.
std::vector<std::string> judged(const std::vector<std::string>& lines, int* errors = nullptr) {
  build_rules rules(directory_tracker("/p", false, test_file));
  std::vector<std::string> out;
  if (errors != nullptr) *errors = 0;
  for (const std::string& line : lines) {
    std::string written;
    const bool error = rules.judge(line, written);
    if (error && errors != nullptr) ++*errors;
    EXPECT_EQ(error, !written.empty() && written.find(") : warning: ") == std::string::npos) << line;
    out.push_back(written.empty() ? line : written);
  }
  return out;
}

TEST(FatalError, RewrittenByTheRulesOfTheOtherMarkers) {
  const struct {
    const char* line;
    const char* written;  // by vsdiag-run
    line_kind kind;
  } cases[] = {
      // GCC's and Clang's missing header, with the column or without.
      {"src/config.c:1:10: fatal error: settings.h: No such file or directory\n",
       "src/config.c(1) : fatal error: settings.h: No such file or directory\n", line_kind::error},
      {"src/config.c:1:10: fatal error: 'settings.h' file not found\r\n",
       "src/config.c(1) : fatal error: 'settings.h' file not found\r\n", line_kind::error},
      {"a.c:4: fatal error: x.h: No such file or directory", "a.c(4) : fatal error: x.h: No such file or directory",
       line_kind::error},
      // Drive letters and numbers as in every other diagnostic.
      {"C:\\src\\a.c:3:1: fatal error: x", "C:\\src\\a.c(3) : fatal error: x", line_kind::error},
      {"C:/Users/me/a.c:3:1: fatal error: x", "C:/Users/me/a.c(3) : fatal error: x", line_kind::error},
      {"c:/mingw64/include/stdio.h:7: fatal error: y", "c:/mingw64/include/stdio.h(7) : fatal error: y",
       line_kind::error},
      {"a.c: +007: fatal error: x", "a.c(7) : fatal error: x", line_kind::error},
      {"a.c:-3: fatal error: x", "a.c(-3) : fatal error: x", line_kind::error},
      {"a.c:12abc: fatal error: x", "a.c(12) : fatal error: x", line_kind::error},
      {"a.c:1:2: fatal error:", "a.c(1) : fatal error:", line_kind::error},
      // The other markers keep vsdiag's rule: a warning marker anywhere
      // wins, and an error marker in the message is the error.
      {"a.c:1:2: fatal error: x: warning: y", "a.c(1) : warning: y", line_kind::warning},
      {"a.c:1:2: fatal error: x: error: y", "a.c(1) : error: y", line_kind::error},
      // No file and line number, or no marker byte for byte.
      {"cc1: fatal error: a.c: No such file or directory", nullptr, line_kind::pass_through},
      {"cc1plus: fatal error: a.cpp: No such file or directory", nullptr, line_kind::pass_through},
      {"<command-line>: fatal error: x", nullptr, line_kind::pass_through},
      {"a.c:1:2: Fatal error: x", nullptr, line_kind::pass_through},
      {"a.c:1:2: fatal errors: x", nullptr, line_kind::pass_through},
      {"a.c:1:2:fatal error: x", nullptr, line_kind::pass_through},
      {"a.c:1:2: fatal error", nullptr, line_kind::pass_through},
      {"compilation terminated.", nullptr, line_kind::pass_through},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string written = c.written != nullptr ? c.written : c.line;
    const rewrite_result r = vsdiag_run_judgement(c.line);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.text(), written);
    // What vsdiag-run writes is never rewritten again, by either rule.
    if (r.kind == line_kind::pass_through) continue;
    for (const rewrite_result& again : {rewrite_line(written), rewrite_fatal_line(written)}) {
      EXPECT_EQ(again.kind, line_kind::pass_through);
      EXPECT_EQ(again.text(), written);
    }
    EXPECT_EQ(judged({written}), std::vector<std::string>{written});
  }
  // vsdiag itself passes a fatal error through.
  EXPECT_EQ(rewrite_line("a.c:1:2: fatal error: x").kind, line_kind::pass_through);
}

// A log with fatal errors among the other lines, long ones on both sides of
// the bound, CR LF, and one at the end without a line feed.
std::string fatal_log(std::size_t bound) {
  std::string log =
      "gcc -c src/config.c -o out/config.o\n"
      "src/config.c:1:10: fatal error: settings.h: No such file or directory\n"
      "compilation terminated.\n"
      "a.c:12:5: warning: unused variable 'x' [-Wunused-variable]\n"
      "C:/src/b.c:2: fatal error: b.h: No such file or directory\r\n"
      "cc1: fatal error: c.c: No such file or directory\n"
      "a.c:1:2: fatal error: x: error: y\n";
  log += "a.c:3: fatal error: " + std::string(bound, 'f') + "\n";
  log += "a.c:4:" + std::string(bound, ' ') + ": fatal error: past the bound\n";
  log += std::string(bound - 8, 'x') + "a.c:5: fatal error: begins before the bound\n";
  log += std::string(bound, 'x') + "a.c:6: fatal error: in the rest of a long line\n";
  log += "a.c:7: fatal error: no line feed at the end";
  return log;
}

TEST(FatalError, SameOutputHoweverTheOutputIsReadAndWritten) {
  std::mt19937 random(20261221);
  std::vector<std::size_t> random_sizes;
  for (int i = 0; i < 300; ++i) random_sizes.push_back(std::uniform_int_distribution<std::size_t>(1, 200)(random));
  for (const std::size_t bound : {std::size_t{64}, std::size_t{100}, line_bound}) {
    const std::string log = fatal_log(bound);
    bool error_seen = false;
    build_rules expected_rules(directory_tracker("/p", false, test_file));
    const std::string expected = expected_run_output(log, expected_rules, &error_seen, bound);
    ASSERT_NE(expected.find("src/config.c(1) : fatal error: settings.h"), std::string::npos);
    ASSERT_NE(expected.find("a.c(7) : fatal error: no line feed"), std::string::npos);
    for (const std::vector<std::size_t>& sizes : std::vector<std::vector<std::size_t>>{
             {}, {1}, {2}, {13, 1, 50}, random_sizes, {bound - 1}, {bound + 1}}) {
      for (const std::size_t write_limit : {std::size_t{0}, std::size_t{5}}) {
        SCOPED_TRACE("bound " + std::to_string(bound) + ", first read " +
                     std::to_string(sizes.empty() ? 0 : sizes[0]) + ", write limit " + std::to_string(write_limit));
        memory_io memory(log);
        memory.read_sizes = sizes;
        memory.write_limit = write_limit;
        build_rules rules(directory_tracker("/p", false, test_file));
        build_rules_io io(memory, rules, bound);
        const int status = run_filter(io, {bound, 1024});
        EXPECT_TRUE(memory.output == expected);
        EXPECT_EQ(status, 1);  // the error marker in a fatal error's message
        EXPECT_TRUE(io.error_seen());
      }
    }
  }
}

TEST(FatalError, CountedApartFromTheFilterJudgedOnceAndWriteFailuresPassedOn) {
  {
    memory_io memory("a.c:1:2: fatal error: x\n");
    build_rules rules(directory_tracker("/p", false, test_file));
    build_rules_io io(memory, rules);
    EXPECT_EQ(run_filter(io), 0);
    EXPECT_TRUE(io.error_seen());
    EXPECT_EQ(memory.output, "a.c(1) : fatal error: x\n");
  }
  {
    memory_io memory("a.c:1:2: warning: w\ncc1: fatal error: x\n");
    build_rules rules(directory_tracker("/p", false, test_file));
    build_rules_io io(memory, rules);
    EXPECT_EQ(run_filter(io), 0);
    EXPECT_FALSE(io.error_seen());
  }
  {
    // The rest of a line begun in an earlier write is not judged again.
    memory_io memory("");
    build_rules rules(directory_tracker("/p", false, test_file));
    build_rules_io io(memory, rules);
    for (const std::string piece : {"a long line's first bytes, ", "a.c:1: fatal error: x\n", "a.c:2: fatal error: y\n"})
      EXPECT_EQ(io.write(piece.data(), piece.size()).bytes, piece.size());
    EXPECT_EQ(memory.output, "a long line's first bytes, a.c:1: fatal error: x\na.c(2) : fatal error: y\n");
  }
  {
    memory_io memory("a.c:1:2: fatal error: x\n");
    memory.fail_writes_after = 3;
    memory.write_error = 32;
    build_rules rules(directory_tracker("/p", false, test_file));
    build_rules_io io(memory, rules);
    EXPECT_EQ(run_filter(io), 2);
    EXPECT_EQ(memory.output, "a.c");
    ASSERT_EQ(memory.complaints.size(), 1u);
    EXPECT_EQ(memory.complaints[0], "vsdiag: write error: error 32");
  }
}

}  // namespace
