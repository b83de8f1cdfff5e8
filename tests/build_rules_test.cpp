// vsdiag-run's rules beyond vsdiag's, on the bytes that the filter writes,
// however the command's output was read: fatal errors by rewrite_line's
// rule with the fatal marker in place of the error marker; the linker's
// and make's errors; the names of every listed line resolved from the
// folders that make's directory lines name.
#include "build_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "memory_io.h"
#include "rules_model.h"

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
  build_rules rules(directory_tracker("/p", false, test_file), rule_messages(catalog_languages()));
  std::vector<std::string> out;
  if (errors != nullptr) *errors = 0;
  for (const std::string& line : lines) {
    std::string written;
    const bool error = rules.judge(line, written);
    if (error && errors != nullptr) ++*errors;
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
       "src/config.c(1,10) : fatal error: settings.h: No such file or directory\n", line_kind::error},
      {"src/config.c:1:10: fatal error: 'settings.h' file not found\r\n",
       "src/config.c(1,10) : fatal error: 'settings.h' file not found\r\n", line_kind::error},
      {"a.c:4: fatal error: x.h: No such file or directory", "a.c(4) : fatal error: x.h: No such file or directory",
       line_kind::error},
      // Drive letters and numbers as in every other diagnostic.
      {"C:\\src\\a.c:3:1: fatal error: x", "C:\\src\\a.c(3,1) : fatal error: x", line_kind::error},
      {"C:/Users/me/a.c:3:1: fatal error: x", "C:/Users/me/a.c(3,1) : fatal error: x", line_kind::error},
      {"c:/mingw64/include/stdio.h:7: fatal error: y", "c:/mingw64/include/stdio.h(7) : fatal error: y",
       line_kind::error},
      {"a.c:1:2: fatal error:", "a.c(1,2) : fatal error:", line_kind::error},
      // The other markers keep vsdiag's rule: a warning marker anywhere
      // wins, and an error marker in the message is the error.
      {"a.c:1:2: fatal error: x: warning: y", "a.c(1,2) : warning: y", line_kind::warning},
      {"a.c:1:2: fatal error: x: error: y", "a.c(1,2) : error: y", line_kind::error},
      // No file and line number, or no marker byte for byte.
      {"cc1: fatal error: a.c: No such file or directory", nullptr, line_kind::pass_through},
      {"cc1plus: fatal error: a.cpp: No such file or directory", nullptr, line_kind::pass_through},
      {"<command-line>: fatal error: x", nullptr, line_kind::pass_through},
      {"a.c:1:2: Fatal error: x", nullptr, line_kind::pass_through},
      {"a.c:1:2: fatal errors: x", nullptr, line_kind::pass_through},
      {"a.c:1:2:fatal error: x", nullptr, line_kind::pass_through},
      {"a.c:1:2: fatal error", nullptr, line_kind::pass_through},
      // Only right after the place, as GCC writes it, and only at a name.
      {"a.c: +007: fatal error: x", nullptr, line_kind::pass_through},
      {"a.c:12abc: fatal error: x", nullptr, line_kind::pass_through},
      {"a.c:-3: fatal error: x", nullptr, line_kind::pass_through},
      {"a.c:3:1: in expansion: fatal error: x", nullptr, line_kind::pass_through},
      {"        msg = \"src/a.c:3:1: fatal error: x\";", nullptr, line_kind::pass_through},
      {"    3 |   puts(\"a.c:3:1: fatal error: x\");", nullptr, line_kind::pass_through},
      {"E       AssertionError: 'a.c:1:2: fatal error: x'", nullptr, line_kind::pass_through},
      {"compilation terminated.", nullptr, line_kind::pass_through},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string written = c.written != nullptr ? c.written : c.line;
    const listed_line r = vsdiag_run_judgement(c.line);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.text(), written);
    // What vsdiag-run writes is never rewritten again, by either rule.
    if (r.kind == line_kind::pass_through) continue;
    EXPECT_EQ(vsdiag_run_judgement(written).text(), written);
    EXPECT_EQ(judged({written}), std::vector<std::string>{written});
  }
  // vsdiag itself passes a fatal error through.
  EXPECT_EQ(rewrite_line("a.c:1:2: fatal error: x").kind, line_kind::pass_through);
}

// A log with fatal errors, the linker's and make's errors among the other
// lines, in a sub-make's folder and out of it, long ones on both sides of
// the bound, CR LF, and one at the end without a line feed.
std::string fatal_log(std::size_t bound) {
  std::string log =
      "make[1]: Entering directory '/p/lib'\n"
      "src/stats.c:4:18: error: 'total' undeclared\n"
      "/usr/bin/ld: o/m.o: in function `main':\n"
      "src/stats.c:5: undefined reference to `f'\n"
      "main.c:(.text+0xa): undefined reference to `g'\r\n"
      "ld.lld: error: undefined symbol: f\n"
      ">>> referenced by stats.c:5 (src/stats.c:5)\n"
      "make[1]: *** No rule to make target 'src/table.c', needed by 'table'.\n"
      "make[1]: Leaving directory '/p/lib'\n"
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
  files() = {"/p/lib/src/stats.c"};
  std::mt19937 random(20261221);
  std::vector<std::size_t> random_sizes;
  for (int i = 0; i < 300; ++i) random_sizes.push_back(std::uniform_int_distribution<std::size_t>(1, 200)(random));
  for (const std::size_t bound : {std::size_t{64}, std::size_t{100}, line_bound}) {
    const std::string log = fatal_log(bound);
    bool error_seen = false;
    build_rules expected_rules(directory_tracker("/p", false, test_file), rule_messages(catalog_languages()));
    const std::string expected = expected_run_output(log, expected_rules, &error_seen, bound);
    ASSERT_NE(expected.find("src/config.c(1,10) : fatal error: settings.h"), std::string::npos);
    ASSERT_NE(expected.find("\nlib/src/stats.c(4,18) : error: 'total'"), std::string::npos);
    ASSERT_NE(expected.find("\nlib/src/stats.c(5) : error: undefined symbol: f\n"), std::string::npos);
    ASSERT_NE(expected.find("a.c(7) : fatal error: no line feed"), std::string::npos);
    for (const std::vector<std::size_t>& sizes : std::vector<std::vector<std::size_t>>{
             {}, {1}, {2}, {13, 1, 50}, random_sizes, {bound - 1}, {bound + 1}}) {
      for (const std::size_t write_limit : {std::size_t{0}, std::size_t{5}}) {
        SCOPED_TRACE("bound " + std::to_string(bound) + ", first read " +
                     std::to_string(sizes.empty() ? 0 : sizes[0]) + ", write limit " + std::to_string(write_limit));
        memory_io memory(log);
        memory.read_sizes = sizes;
        memory.write_limit = write_limit;
        build_rules rules(directory_tracker("/p", false, test_file), rule_messages(catalog_languages()));
        filter_sizes small;
        small.bound = bound;
        small.read_size = 1024;
        small.flush_size = 100;
        const int status = run_filter_with_rules(memory, rules, small);
        EXPECT_TRUE(memory.output == expected);
        EXPECT_EQ(status, 1);
      }
    }
  }
}

// The loop hands the rules each line in its own pass: what it writes for
// every real log, however read and however often written out, is what the
// rules make of the filter's lines one at a time. The folders of the logs'
// directory lines hold every file, so that names move.
TEST(RulesInTheFiltersPass, EveryFixtureAsTheLineAtATimeModelHasIt) {
  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VSDIAG_FIXTURES))
    if (entry.is_regular_file() && entry.path().extension() == ".log") logs.push_back(entry.path());
  ASSERT_GT(logs.size(), 50u);
  const file_test is_file = [](const std::string& name) {
    return name.find("/src/") != std::string::npos || name.find("/lib/") != std::string::npos;
  };
  struct split {
    std::vector<std::size_t> reads;
    std::size_t bound, read_size, flush_size;
  };
  const std::vector<split> splits = {{{}, line_bound, 1 << 20, 64 * 1024}, {{1}, line_bound, 1024, 1},
                                     {{7, 300, 2}, 80, 512, 100}, {{4096}, 200, 4096, 4096}};
  for (const auto& path : logs) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    for (const split& s : splits) {
      build_rules model_rules(directory_tracker("/p", false, is_file), rule_messages(catalog_languages()));
      bool error_seen = false;
      const std::string expected = expected_run_output(log, model_rules, &error_seen, s.bound);
      memory_io memory(log);
      memory.read_sizes = s.reads;
      build_rules rules(directory_tracker("/p", false, is_file), rule_messages(catalog_languages()));
      filter_sizes sizes;
      sizes.bound = s.bound;
      sizes.read_size = s.read_size;
      sizes.flush_size = s.flush_size;
      const int status = run_filter_with_rules(memory, rules, sizes);
      EXPECT_TRUE(memory.output == expected) << path << ", bound " << s.bound << ", reads of " << s.read_size;
      EXPECT_EQ(status, error_seen ? 1 : 0) << path;
    }
  }
}

// What the rules write may be longer than the lines: it is written out
// each time it reaches the flush size, never held until the read's end.
TEST(RulesInTheFiltersPass, LongerOutputWrittenAsItReachesTheFlushSize) {
  files() = {"/p/sub/dir/deeper/a.c"};
  std::string log = "make[1]: Entering directory '/p/sub/dir/deeper'\n";
  for (int i = 0; i < 200; ++i) log += "a.c:" + std::to_string(i + 1) + ": warning: w\n";
  struct counting_io : memory_io {
    using memory_io::memory_io;
    std::size_t largest = 0;
    io_result write(const char* data, std::size_t size) override {
      largest = std::max(largest, size);
      return memory_io::write(data, size);
    }
  } memory(log);
  build_rules rules(directory_tracker("/p", false, test_file), rule_messages());
  filter_sizes sizes;
  sizes.flush_size = 1000;
  EXPECT_EQ(run_filter_with_rules(memory, rules, sizes), 0);
  EXPECT_GT(memory.output.size(), log.size());
  EXPECT_NE(memory.output.find("\nsub/dir/deeper/a.c(200) : warning: w\n"), std::string::npos);
  EXPECT_LT(memory.largest, 1000u + 64);  // the flush size and the line that reached it
}

TEST(FatalError, CountedLikeVsdiagsErrorsAndWriteFailuresPassedOn) {
  for (const auto& c : std::vector<std::pair<std::string, int>>{
           {"a.c:1:2: fatal error: x\n", 1},
           {"a.c:1:2: warning: w\ncc1: fatal error: x\n", 0},
       }) {
    memory_io memory(c.first);
    build_rules rules(directory_tracker("/p", false, test_file), rule_messages(catalog_languages()));
    EXPECT_EQ(run_filter_with_rules(memory, rules), c.second) << c.first;
  }
  {
    // A line longer than the bound is judged on its first bytes alone.
    memory_io memory("a long line's first bytes, a.c:1: fatal error: x\na.c:2: fatal error: y\n");
    build_rules rules(directory_tracker("/p", false, test_file), rule_messages(catalog_languages()));
    filter_sizes sizes;
    sizes.bound = 27;
    EXPECT_EQ(run_filter_with_rules(memory, rules, sizes), 1);
    EXPECT_EQ(memory.output, "a long line's first bytes, a.c:1: fatal error: x\na.c(2) : fatal error: y\n");
  }
  {
    memory_io memory("a.c:1:2: fatal error: x\n");
    memory.fail_writes_after = 3;
    memory.write_error = 32;
    build_rules rules(directory_tracker("/p", false, test_file), rule_messages(catalog_languages()));
    EXPECT_EQ(run_filter_with_rules(memory, rules), 2);
    EXPECT_EQ(memory.output, "a.c");
    ASSERT_EQ(memory.complaints.size(), 1u);
    EXPECT_EQ(memory.complaints[0], "vsdiag-run: write error: error 32");
  }
}

}  // namespace

namespace {

struct judged_case {
  std::vector<std::string> lines;  // what the build printed, in turn
  std::vector<std::string> out;    // what vsdiag-run writes; empty: the lines as they are
  int errors;                      // the entries counted as errors
};

void check_cases(const std::vector<judged_case>& cases) {
  for (const judged_case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    int errors = 0;
    const std::vector<std::string> out = judged(c.lines, &errors);
    EXPECT_EQ(out, c.out.empty() ? c.lines : c.out);
    EXPECT_EQ(errors, c.errors);
    // What the rules wrote is judged the same again: nothing changes.
    EXPECT_EQ(judged(out), out);
  }
}

// What GNU ld 2.40 and ld.lld 14 printed, on Linux and as MinGW-w64's ld.
TEST(BuildRules, LinkerErrorsListedAtTheirPlaces) {
  const std::string mingw_ld =
      "C:/msys64/mingw64/bin/../lib/gcc/x86_64-w64-mingw32/13.2.0/../../../../x86_64-w64-mingw32/bin/ld.exe: ";
  check_cases({
      // Compiled with -g: the source's place, after the function's line.
      {{"/usr/bin/ld: og/main.o: in function `main':\n", "/tmp/ldx/src/main.c:5: undefined reference to `f'\n",
        "/usr/bin/ld: /tmp/ldx/src/main.c:5: undefined reference to `g'\n",
        "collect2: error: ld returned 1 exit status\n"},
       {"/usr/bin/ld: og/main.o: in function `main':\n", "/tmp/ldx/src/main.c(5) : error: undefined reference to `f'\n",
        "/tmp/ldx/src/main.c(5) : error: undefined reference to `g'\n", "collect2: error: ld returned 1 exit status\n"},
       2},
      {{"/usr/bin/ld: og/h2.o: in function `h':\n",
        "/tmp/ldx/src/h2.c:1: multiple definition of `h'; og/h1.o:/tmp/ldx/src/h1.c:1: first defined here\n"},
       {"/usr/bin/ld: og/h2.o: in function `h':\n",
        "/tmp/ldx/src/h2.c(1) : error: multiple definition of `h'; og/h1.o:/tmp/ldx/src/h1.c:1: first defined here\n"
        "/tmp/ldx/src/h1.c(1) : note: first defined here\n"},
       1},
      {{"/usr/bin/ld: og/libq.a(q.o): in function `q2':\n", "src/q.c:2: undefined reference to `q'\n"},
       {"/usr/bin/ld: og/libq.a(q.o): in function `q2':\n", "src/q.c(2) : error: undefined reference to `q'\n"},
       1},
      // Without -g: the object's section, listed as ld's own error.
      {{"/usr/bin/ld: o/main.o: in function `main':\n", "main.c:(.text+0xa): undefined reference to `f'\n",
        "/usr/bin/ld: main.c:(.text+0x11): undefined reference to `g'\n"},
       {"/usr/bin/ld: o/main.o: in function `main':\n", "ld: error: main.c:(.text+0xa): undefined reference to `f'\n",
        "ld: error: main.c:(.text+0x11): undefined reference to `g'\n"},
       2},
      {{"/usr/bin/ld: o/h2.o: in function `h':\n",
        "h2.c:(.text+0x0): multiple definition of `h'; o/h1.o:h1.c:(.text+0x0): first defined here\n"},
       {"/usr/bin/ld: o/h2.o: in function `h':\n",
        "ld: error: h2.c:(.text+0x0): multiple definition of `h'; o/h1.o:h1.c:(.text+0x0): first defined here\n"},
       1},
      {{"/usr/bin/ld: a.o: in function `main':\n",
        "a.c:(.text+0x7): relocation truncated to fit: R_X86_64_PC32 against undefined symbol `x'\n"},
       {"/usr/bin/ld: a.o: in function `main':\n",
        "ld: error: a.c:(.text+0x7): relocation truncated to fit: R_X86_64_PC32 against undefined symbol `x'\n"},
       1},
      // MinGW-w64's ld, its whole path for a name, a temporary object.
      {{mingw_ld + "C:/Users/me/AppData/Local/Temp/ccAbCd.o: in function `main':\r\n",
        "C:/p/src/main.c:5: undefined reference to `f'\r\n", mingw_ld + "C:/p/src/main.c:6: undefined reference to `g'\r\n",
        mingw_ld + "main.c:(.text+0x11): undefined reference to `g'\r\n"},
       {mingw_ld + "C:/Users/me/AppData/Local/Temp/ccAbCd.o: in function `main':\r\n",
        "C:/p/src/main.c(5) : error: undefined reference to `f'\r\n",
        "C:/p/src/main.c(6) : error: undefined reference to `g'\r\n",
        "ld: error: main.c:(.text+0x11): undefined reference to `g'\r\n"},
       3},
      // Without -g MinGW's ld puts the object before the source's name.
      {{"/usr/bin/x86_64-w64-mingw32-ld: /tmp/ccWVXqdE.o:report.c:(.text+0x18): undefined reference to "
        "`print_summary'\n"},
       {"ld: error: /tmp/ccWVXqdE.o:report.c:(.text+0x18): undefined reference to `print_summary'\n"},
       1},
      {{mingw_ld + "C:/Users/me/AppData/Local/Temp/ccWVXqdE.o:report.c:(.text+0x18): undefined reference to "
                   "`print_summary'\r\n"},
       {"ld: error: C:/Users/me/AppData/Local/Temp/ccWVXqdE.o:report.c:(.text+0x18): undefined reference to "
        "`print_summary'\r\n"},
       1},
      // lld: its error without a place stays its own entry; each place
      // below it becomes one, at the fuller name.
      {{"ld.lld: error: undefined symbol: f\n", ">>> referenced by main.c:5 (src/main.c:5)\n",
        ">>>               og/main.o:(main)\n", ">>> referenced by main.c:9 (src/main.c:9)\n"},
       {"ld.lld: error: undefined symbol: f\n", "src/main.c(5) : error: undefined symbol: f\n",
        ">>>               og/main.o:(main)\n", "src/main.c(9) : error: undefined symbol: f\n"},
       2},
      {{"ld.lld: error: duplicate symbol: h\n", ">>> defined at h1.c:1 (src/h1.c:1)\n", ">>>            og/h1.o:(h)\n",
        ">>> defined at h2.c:1\n", ">>>            og/h2.o:(.text+0x0)\n"},
       {"ld.lld: error: duplicate symbol: h\n", "src/h1.c(1) : error: duplicate symbol: h\n", ">>>            og/h1.o:(h)\n",
        "h2.c(1) : note: duplicate symbol: h\n", ">>>            og/h2.o:(.text+0x0)\n"},
       1},
      {{"ld.lld: error: undefined symbol: q\n", ">>> referenced by q.c:2 (src/q.c:2)\n",
        ">>>               q.o:(q2) in archive og/libq.a\n", ">>> did you mean: q2\n", ">>> defined in: og/libq.a(q.o)\n"},
       {"ld.lld: error: undefined symbol: q\n", "src/q.c(2) : error: undefined symbol: q\n",
        ">>>               q.o:(q2) in archive og/libq.a\n", ">>> did you mean: q2\n", ">>> defined in: og/libq.a(q.o)\n"},
       1},
      // Without -g lld has no line to give.
      {{"ld.lld: error: undefined symbol: f\n", ">>> referenced by main.c\n", ">>>               o/main.o:(main)\n"}, {}, 0},
      // A place with no lld error above it.
      {{"collect2: error: ld returned 1 exit status\n", ">>> referenced by main.c:5 (src/main.c:5)\n"}, {}, 0},
  });
}

TEST(BuildRules, MakesOwnErrorsListed) {
  check_cases({
      {{"Makefile.sep:3: *** missing separator.  Stop.\n"}, {"Makefile.sep(3) : error: missing separator.  Stop.\n"}, 1},
      {{"make: *** No rule to make target 'x.c', needed by 'x.o'.  Stop.\n"},
       {"make: error: No rule to make target 'x.c', needed by 'x.o'.  Stop.\n"},
       1},
      // make -k goes on after it, without "Stop."
      {{"make[1]: *** No rule to make target 'src/table.c', needed by 'table'.\n"},
       {"make[1]: error: No rule to make target 'src/table.c', needed by 'table'.\n"},
       1},
      {{"mingw32-make: *** No targets specified and no makefile found.  Stop.\r\n"},
       {"mingw32-make: error: No targets specified and no makefile found.  Stop.\r\n"},
       1},
      // A failed recipe's line: its cause is listed above it.
      // make for Windows, under Wine, when the recipe's program is not there.
      {{"process_begin: CreateProcess(NULL, nosuchcc -c a.c, ...) failed.\r\n", "make (e=2): File not found.\r\r\n",
        "mingw32-make: *** [Makefile:2: all] Error 2\r\n"},
       {"process_begin: error: CreateProcess(NULL, nosuchcc -c a.c, ...) failed.\r\n", "make (e=2): File not found.\r\r\n",
        "Makefile(2) : note: mingw32-make: *** [Makefile:2: all] Error 2\r\n"},
       1},
      // A failed recipe with no error listed before it: its line is the
      // cause, at the recipe; after an error, or a sub-make's failure, a
      // note at the recipe.
      {{"make: *** [Makefile:50: report] Error 1\n"}, {"Makefile(50) : error: make: *** [Makefile:50: report] Error 1\n"}, 1},
      {{"src/a.c(3,1) : error: x\n", "make[1]: *** [Makefile:14: stats] Error 1\n", "make: *** [Makefile:4: all] Error 2\n"},
       {"src/a.c(3,1) : error: x\n", "Makefile(14) : note: make[1]: *** [Makefile:14: stats] Error 1\n",
        "Makefile(4) : note: make: *** [Makefile:4: all] Error 2\n"},
       0},
      // Two recipes failing without a word (make -k), the second's only
      // trace that its program is not there; then their make's failure.
      {{"make[1]: *** [Makefile:4: a] Error 127\n", "make[1]: ./gone: No such file or directory\n",
        "make[1]: *** [Makefile:6: b] Error 127\n", "make: *** [Makefile:2: all] Error 2\n"},
       {"Makefile(4) : error: make[1]: *** [Makefile:4: a] Error 127\n", "make[1]: ./gone: No such file or directory\n",
        "Makefile(6) : error: make[1]: *** [Makefile:6: b] Error 127\n",
        "Makefile(2) : note: make: *** [Makefile:2: all] Error 2\n"},
       2},
      {{"make: *** Waiting for unfinished jobs....\n"}, {}, 0},
      {{"make: *** Deleting file 'out/a.o'\n"}, {}, 0},
      {{"make: Target 'all' not remade because of errors.\n"}, {}, 0},
  });
}

// Real lines that speak of errors or look like the linker's and make's,
// and are none of them: they pass through.
TEST(BuildRules, OtherLinesPassThrough) {
  for (const char* line : {
           "src/geometry.c: In function 'dot':\n",
           "/usr/bin/ld: warning: a.o: missing .note.GNU-stack section implies executable stack\n",
           "cc1: fatal error: nofile.c: No such file or directory\n",
           "make[1]: Entering directory '/nowhere/lib'\n",
           // grep -n: a place and words like ld's, with no ld line before.
           "notes.txt:3: undefined reference to `f' is what ld says\n",
           "src/a.c:12:  return f(x);\n",
           "docs/make.txt:7: *** [Makefile:35: x] Error 1\n",
           // Test output.
           "[ RUN      ] Linker.UndefinedReference\n",
           "tests/a_test.cpp:40: Failure\n",
           "FAIL: example.log: undefined reference to `f'\n",
           "    4 |   return (double)total / count;\n",
       }) {
    SCOPED_TRACE(line);
    const std::vector<std::string> lines = {line};
    EXPECT_EQ(judged(lines), lines);
  }
}

// make's and ninja's directory lines, as make 4.3 and ninja print them.
TEST(BuildRules, NamesOpenFromVsdiagRunsFolder) {
  // Home holds no src/stats.c: a name home holds too stays as printed.
  files() = {"/p/lib/src/stats.c", "/p/lib/Makefile", "/p/src/b.c", "/p/build/gen.c"};
  check_cases({
      {{"make[1]: Entering directory '/p/lib'\n", "src/stats.c(4) : error: 'total' undeclared\n",
        "src/stats.c:4:18: note: each undeclared identifier is reported only once\n",
        "src/stats.c:5:1: fatal error: x.h: No such file or directory\n", "Makefile:3: *** missing separator.  Stop.\n",
        "make[1]: Leaving directory '/p/lib'\n", "src/stats.c(7) : warning: back home\n"},
       {"make[1]: Entering directory '/p/lib'\n", "lib/src/stats.c(4) : error: 'total' undeclared\n",
        "lib/src/stats.c(4,18) : note: each undeclared identifier is reported only once\n",
        "lib/src/stats.c(5,1) : fatal error: x.h: No such file or directory\n",
        "lib/Makefile(3) : error: missing separator.  Stop.\n", "make[1]: Leaving directory '/p/lib'\n",
        "src/stats.c(7) : warning: back home\n"},
       2},
      // A build folder: its names climb out of it; ninja's line never ends.
      {{"make: Entering directory `/p/build'\n", "../src/b.c(2) : warning: w\n", "make: Leaving directory `/p/build'\n",
        "ninja: Entering directory `build'\n", "gen.c(1) : error: e\n", "../src/b.c(3) : error: e\n"},
       {"make: Entering directory `/p/build'\n", "src/b.c(2) : warning: w\n", "make: Leaving directory `/p/build'\n",
        "ninja: Entering directory `build'\n", "build/gen.c(1) : error: e\n", "src/b.c(3) : error: e\n"},
       0},
      // A folder that is not there, a name that is not there: as printed.
      {{"make[2]: Entering directory '/gone'\n", "src/b.c(2) : error: e\n", "make[1]: Entering directory '/p/lib'\n",
        "src/none.c(1) : error: e\n"},
       {}, 0},
  });
}

// make -j runs sub-makes side by side, their lines mixed: a name is
// resolved only where just one of the folders holds it. --output-sync
// brackets each target's lines with its folder's lines: resolved as when
// run one after the other.
TEST(BuildRules, SideBySideSubMakes) {
  files() = {"/p/a/src/x.c", "/p/b/src/x.c", "/p/a/only_a.c"};
  check_cases({
      {{"make[1]: Entering directory '/p/a'\n", "make[1]: Entering directory '/p/b'\n", "src/x.c(1) : error: e\n",
        "only_a.c(2) : error: e\n"},
       {"make[1]: Entering directory '/p/a'\n", "make[1]: Entering directory '/p/b'\n", "src/x.c(1) : error: e\n",
        "a/only_a.c(2) : error: e\n"},
       0},
      {{"make[1]: Entering directory '/p/a'\n", "src/x.c(1) : error: e\n", "make[1]: Leaving directory '/p/a'\n",
        "make[1]: Entering directory '/p/b'\n", "src/x.c(1) : error: e\n", "make[1]: Leaving directory '/p/b'\n"},
       {"make[1]: Entering directory '/p/a'\n", "a/src/x.c(1) : error: e\n", "make[1]: Leaving directory '/p/a'\n",
        "make[1]: Entering directory '/p/b'\n", "b/src/x.c(1) : error: e\n", "make[1]: Leaving directory '/p/b'\n"},
       0},
  });
}

}  // namespace

namespace {

// Lines that GCC 12, ld 2.40 and make 4.3 printed in the user's language
// (tests/fixtures/example_build_gcc.LANG.log): listed as the English ones
// are, with the English kind that the consumers read and the message as
// printed. The folder /p/lib stands for the one make printed.
TEST(BuildRules, TranslatedLinesListedAsTheEnglishOnes) {
  files() = {"/p/lib/src/stats.c"};
  check_cases({
      {{"src/geometry.c:6:7: Warnung: Variable \xc2\xbbunused\xc2\xab wird nicht verwendet [-Wunused-variable]\n"},
       {"src/geometry.c(6,7) : warning: Variable \xc2\xbbunused\xc2\xab wird nicht verwendet [-Wunused-variable]\n"},
       0},
      {{"src/geometry.c:12:24: Fehler: expected \xc2\xbb;\xc2\xab before \xc2\xbb}\xc2\xab token\r\n"},
       {"src/geometry.c(12,24) : error: expected \xc2\xbb;\xc2\xab before \xc2\xbb}\xc2\xab token\r\n"},
       1},
      {{"src/config.c:1:10: schwerwiegender Fehler: settings.h: Datei oder Verzeichnis nicht gefunden\n"},
       {"src/config.c(1,10) : fatal error: settings.h: Datei oder Verzeichnis nicht gefunden\n"},
       1},
      {{"src/config.c:1:10: erreur fatale: settings.h\xc2\xa0: Aucun fichier ou dossier de ce type\n"},
       {"src/config.c(1,10) : fatal error: settings.h\xc2\xa0: Aucun fichier ou dossier de ce type\n"},
       1},
      // The full-width colon of Chinese, with no blank after it.
      {{"src/geometry.c:12:24: \xe9\x94\x99\xe8\xaf\xaf\xef\xbc\x9a""expected \xe2\x80\x98;\xe2\x80\x99 before "
        "\xe2\x80\x98}\xe2\x80\x99 token\n"},
       {"src/geometry.c(12,24) : error: expected \xe2\x80\x98;\xe2\x80\x99 before \xe2\x80\x98}\xe2\x80\x99 token\n"},
       1},
      {{"src/geometry.c:12:24: \xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc: expected\n"}, {"src/geometry.c(12,24) : error: expected\n"}, 1},
      {{"src/geometry.c:12:24: \xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0: expected\n"},
       {"src/geometry.c(12,24) : error: expected\n"},
       1},
      // GCC's programs' own errors, as the English ones read.
      {{"collect2: Fehler: ld gab 1 als Ende-Status zur\xc3\xbc""ck\n"},
       {"collect2: error: ld gab 1 als Ende-Status zur\xc3\xbc""ck\n"},
       0},
      {{"collect2: \xe9\x94\x99\xe8\xaf\xaf\xef\xbc\x9a""ld \xe8\xbf\x94\xe5\x9b\x9e 1\n"},
       {"collect2: error: ld \xe8\xbf\x94\xe5\x9b\x9e 1\n"},
       0},
      // ld's French, no-break spaces before its colons.
      {{"/usr/bin/ld\xc2\xa0: /tmp/cchkDCe9.o\xc2\xa0: dans la fonction \xc2\xab\xc2\xa0main\xc2\xa0\xc2\xbb\xc2\xa0:\n",
        "/p/src/report.c:6\xc2\xa0: r\xc3\xa9""f\xc3\xa9rence ind\xc3\xa9""finie vers \xc2\xab\xc2\xa0print_summary\xc2\xa0\xc2\xbb\n",
        "/usr/bin/ld\xc2\xa0: main.c:(.text+0x5)\xc2\xa0: r\xc3\xa9""f\xc3\xa9rence ind\xc3\xa9""finie vers \xc2\xab\xc2\xa0""f\xc2\xa0\xc2\xbb\n"},
       {"/usr/bin/ld\xc2\xa0: /tmp/cchkDCe9.o\xc2\xa0: dans la fonction \xc2\xab\xc2\xa0main\xc2\xa0\xc2\xbb\xc2\xa0:\n",
        "/p/src/report.c(6) : error: r\xc3\xa9""f\xc3\xa9rence ind\xc3\xa9""finie vers \xc2\xab\xc2\xa0print_summary\xc2\xa0\xc2\xbb\n",
        "ld: error: main.c:(.text+0x5)\xc2\xa0: r\xc3\xa9""f\xc3\xa9rence ind\xc3\xa9""finie vers \xc2\xab\xc2\xa0""f\xc2\xa0\xc2\xbb\n"},
       2},
      // make's directory lines and errors: French, Chinese, German.
      {{"make[1]\xc2\xa0: on entre dans le r\xc3\xa9pertoire \xc2\xab\xc2\xa0/p/lib\xc2\xa0\xc2\xbb\n",
        "src/stats.c(4) : error: x\n",
        "make[1]: ***  Aucune r\xc3\xa8gle pour fabriquer la cible \xc2\xab\xc2\xa0src/table.c\xc2\xa0\xc2\xbb, n\xc3\xa9"
        "cessaire pour \xc2\xab\xc2\xa0table\xc2\xa0\xc2\xbb.\n",
        "make[1]\xc2\xa0: on quitte le r\xc3\xa9pertoire \xc2\xab\xc2\xa0/p/lib\xc2\xa0\xc2\xbb\n",
        "make[1]: \xe8\xbf\x9b\xe5\x85\xa5\xe7\x9b\xae\xe5\xbd\x95\xe2\x80\x9c/p/lib\xe2\x80\x9d\n", "src/stats.c(5) : error: y\n",
        "make[1]: *** Keine Regel vorhanden, um das Ziel \xe2\x80\x9esrc/table.c\xe2\x80\x9c, \n",
        "  ben\xc3\xb6tigt von \xe2\x80\x9etable\xe2\x80\x9c, zu erstellen.\n"},
       {"make[1]\xc2\xa0: on entre dans le r\xc3\xa9pertoire \xc2\xab\xc2\xa0/p/lib\xc2\xa0\xc2\xbb\n",
        "lib/src/stats.c(4) : error: x\n",
        "make[1]: error:  Aucune r\xc3\xa8gle pour fabriquer la cible \xc2\xab\xc2\xa0src/table.c\xc2\xa0\xc2\xbb, n\xc3\xa9"
        "cessaire pour \xc2\xab\xc2\xa0table\xc2\xa0\xc2\xbb.\n",
        "make[1]\xc2\xa0: on quitte le r\xc3\xa9pertoire \xc2\xab\xc2\xa0/p/lib\xc2\xa0\xc2\xbb\n",
        "make[1]: \xe8\xbf\x9b\xe5\x85\xa5\xe7\x9b\xae\xe5\xbd\x95\xe2\x80\x9c/p/lib\xe2\x80\x9d\n", "lib/src/stats.c(5) : error: y\n",
        "make[1]: error: Keine Regel vorhanden, um das Ziel \xe2\x80\x9esrc/table.c\xe2\x80\x9c, \n",
        "  ben\xc3\xb6tigt von \xe2\x80\x9etable\xe2\x80\x9c, zu erstellen.\n"},
       2},
      // A note in German: listed at note level, its error word text.
      {{"src/a.c:3:1: Anmerkung: Fehler: x\n"}, {"src/a.c(3,1) : note: Fehler: x\n"}, 0},
      {{"bad.mk:1: *** Fehlender Trenner.  Schluss.\n"}, {"bad.mk(1) : error: Fehlender Trenner.  Schluss.\n"}, 1},
      {{"src/geometry.c:12:24: erreur: x\n", "make: *** [Makefile:38 : geometry] Erreur 1\n"},
       {"src/geometry.c(12,24) : error: x\n", "Makefile(38) : note: make: *** [Makefile:38 : geometry] Erreur 1\n"},
       1},
      // GCC 12's context lines: include sites, inlining sites and the
      // instantiation chain, each at note level in the tool's words.
      {{"In Datei, eingebunden von b.h:1,\n", "                 von inc.c:1:\n"},
       {"b.h(1) : note: In Datei, eingebunden von\n", "inc.c(1) : note: von\n"},
       0},
      {{"Dans le fichier inclus depuis b.h:1,\n", "                 depuis inc.c:1:\n"},
       {"b.h(1) : note: Dans le fichier inclus depuis\n", "inc.c(1) : note: depuis\n"},
       0},
      // Finnish indents the next lines further; Japanese ends its words
      // with a colon and a blank before GCC's own blank.
      {{"Tiedostossa, joka sis\xc3\xa4llytettiin kohdasta b.h:1,\n", "                                 kohdasta inc.c:1:\n"},
       {"b.h(1) : note: Tiedostossa, joka sis\xc3\xa4llytettiin kohdasta\n", "inc.c(1) : note: kohdasta\n"},
       0},
      {{"\xe6\xac\xa1\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8b\xe3\x82\x89\xe8\xaa\xad"
        "\xe3\x81\xbf\xe8\xbe\xbc\xe3\x81\xbf:  b.h:1,\n",
        "         \xe6\xac\xa1\xe3\x81\x8b\xe3\x82\x89\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x81\xbf:  inc.c:1:\n"},
       {"b.h(1) : note: \xe6\xac\xa1\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8b\xe3\x82\x89"
        "\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x81\xbf:\n",
        "inc.c(1) : note: \xe6\xac\xa1\xe3\x81\x8b\xe3\x82\x89\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x81\xbf:\n"},
       0},
      {{"In Funktion \xc2\xbbput\xc2\xab,\n", "    eingef\xc3\xbcgt von \xc2\xbbmain\xc2\xab bei inl.c:5:3:\n"},
       {"In Funktion \xc2\xbbput\xc2\xab,\n", "inl.c(5,3) : note: eingef\xc3\xbcgt von \xc2\xbbmain\xc2\xab\n"},
       0},
      {{"    mis en ligne depuis \xc2\xab\xc2\xa0main\xc2\xa0\xc2\xbb \xc3\xa0 inl.c:5:3:\n"},
       {"inl.c(5,3) : note: mis en ligne depuis \xc2\xab\xc2\xa0main\xc2\xa0\xc2\xbb\n"},
       0},
      // Chinese (Taiwan) puts the place in parentheses, words after it.
      {{"    \xe5\xbe\x9e \xe3\x80\x8cmain\xe3\x80\x8d (\xe4\xbd\x8d\xe6\x96\xbc inl.c:5:3) \xe5\x85\xa7\xe8\x81\xaf:\n"},
       {"inl.c(5,3) : note: \xe5\xbe\x9e \xe3\x80\x8cmain\xe3\x80\x8d\n"},
       0},
      {{"req.cpp:2:35:   erfordert durch \xc2\xbbvoid g(T) [mit T = int]\xc2\xab\n", "req.cpp:3:15:   von hier erfordert\n"},
       {"req.cpp(2,35) : note: erfordert durch \xc2\xbbvoid g(T) [mit T = int]\xc2\xab\n",
        "req.cpp(3,15) : note: von hier erfordert\n"},
       0},
      {{"req.cpp:2:35:   requis par \xc2\xab\xc2\xa0void g(T) [avec T = int]\xc2\xa0\xc2\xbb\n",
        "req.cpp:3:15:   requis depuis ici\n"},
       {"req.cpp(2,35) : note: requis par \xc2\xab\xc2\xa0void g(T) [avec T = int]\xc2\xa0\xc2\xbb\n",
        "req.cpp(3,15) : note: requis depuis ici\n"},
       0},
  });
}

// Such words elsewhere in a line change nothing: the marker must stand
// where GCC puts it, after the place.
TEST(BuildRules, TranslatedWordsElsewherePassThrough) {
  for (const char* line : {
           "gcc -c Fehler.c -o Fehler.o: Fehler: x\n",
           "src/Fehler.c: In Funktion \xc2\xbb""f\xc2\xab:\n",
           "Warnung: src/a.c:3: Fehler\n",
           "src/a.c:3:1:Fehler: x\n",
           "src/a.c:3:1: fehler: x\n",
           // A continued include site only after the first; "required
           // from here" only whole; the inlining words only at the start.
           "                 von inc.c:1:\n",
           "req.cpp:3:15:   von hier erfordert mehr\n",
           "req.cpp:3:15: von hier erfordert\n",
           "x   eingef\xc3\xbcgt von \xc2\xbbmain\xc2\xab bei inl.c:5:3:\n",
           "In Datei, eingebunden vonb.h:1,\n",
       }) {
    SCOPED_TRACE(line);
    const std::vector<std::string> lines = {line};
    EXPECT_EQ(judged(lines), lines);
  }
}

}  // namespace

namespace {

// One case for every row of the table, keyed by the row's name: the lines
// before it set the context, the last line is the row's; the last line's
// text as listed ("" when the row claims it as it is) and whether it is an
// error entry of the rules' own.
struct row_case {
  const char* row;
  std::vector<std::string> lines;
  const char* listed;
  bool error;
};

const std::vector<row_case>& row_cases() {
  static const std::vector<row_case> cases = {
      {"lld_place", {"ld.lld: error: undefined symbol: f\n", ">>> referenced by a.c:5 (src/a.c:5)\n"},
       "src/a.c(5) : error: undefined symbol: f\n", true},
      // The fuller name in parentheses, itself holding " (".
      {"lld_place", {"ld.lld: error: duplicate symbol: h\n", ">>> defined at my (1).c:3 (src/my (1).c:3)\n"},
       "src/my (1).c(3) : error: duplicate symbol: h\n", true},
      // lld's place without a line, its object's line: claimed as they are.
      {"lld_place", {"ld.lld: error: undefined symbol: f\n", ">>>               og/main.o:(main)\n"}, "", false},
      {"rewritten", {"make[1]: Entering directory '/p/lib'\n", "src/stats.c(4) : error: x\n"},
       "lib/src/stats.c(4) : error: x\n", false},
      {"fatal_error", {"src/config.c:1:10: fatal error: settings.h: No such file or directory\n"},
       "src/config.c(1,10) : fatal error: settings.h: No such file or directory\n", true},
      {"make_error_at_place", {"Makefile:8: *** BAD is not set.  Stop.\n"}, "Makefile(8) : error: BAD is not set.  Stop.\n",
       true},
      {"translated_kind", {"src/a.c:12:24: Fehler: expected\n"}, "src/a.c(12,24) : error: expected\n", true},
      {"translated_kind", {"src/a.c:6:7: Warnung: unused\n"}, "src/a.c(6,7) : warning: unused\n", false},
      {"ld_error_after_function",
       {"/usr/bin/ld: o/main.o: in function `main':\n", "main.c:(.text+0xa): undefined reference to `f'\n"},
       "ld: error: main.c:(.text+0xa): undefined reference to `f'\n", true},
      {"ld_error_after_function",
       {"/usr/bin/ld: o/main.o: in function `main':\n", "src/main.c:5: undefined reference to `f'\n"},
       "src/main.c(5) : error: undefined reference to `f'\n", true},
      {"make_error", {"make: *** No rule to make target 'x'.  Stop.\n"}, "make: error: No rule to make target 'x'.  Stop.\n",
       true},
      {"make_ended", {"make[1]: *** [Makefile:2: all] Terminated\n"}, "", false},
      {"make_directory", {"make[1]: Entering directory '/p/lib'\n"}, "", false},
      {"ninja_directory", {"ninja: Entering directory `build'\n"}, "", false},
      {"ninja_ended", {"ninja: build stopped: subcommand failed.\n"}, "", false},
      {"lld_error", {"ld.lld: error: undefined symbol: f\n"}, "", false},
      {"ld_function", {"/usr/bin/ld: o/main.o: in function `main':\n"}, "", false},
      {"ld_error", {"/usr/bin/ld: src/a.c:5: undefined reference to `g'\n"}, "src/a.c(5) : error: undefined reference to `g'\n",
       true},
      {"ld_error", {"/usr/bin/x86_64-w64-mingw32-ld: /tmp/cc1.o:report.c:(.text+0x18): undefined reference to `p'\n"},
       "ld: error: /tmp/cc1.o:report.c:(.text+0x18): undefined reference to `p'\n", true},
      {"windows_make_process", {"process_begin: CreateProcess(NULL, cc -c a.c, ...) failed.\r\n"},
       "process_begin: error: CreateProcess(NULL, cc -c a.c, ...) failed.\r\n", true},
      {"translated_program_kind", {"collect2: Fehler: ld gab 1 als Ende-Status\n"},
       "collect2: error: ld gab 1 als Ende-Status\n", false},
      // What GCC 12, ld 2.40, gold 1.16, mold 1.10, make 4.3, CMake 3.25,
      // ninja 1.11 and Meson 1.0 printed (tests/fixtures/causes).
      {"gcc_note", {"note.c:1:5: note: previous definition of 'code' with type 'int(void)'\n"},
       "note.c(1,5) : note: previous definition of 'code' with type 'int(void)'\n", false},
      {"gcc_required_from", {"req.cpp:4:15:   required from here\n"}, "req.cpp(4,15) : note: required from here\n",
       false},
      {"gcc_include_site", {"In file included from a.h:1,\n"}, "a.h(1) : note: In file included from\n", false},
      {"gcc_include_site", {"In file included from a.h:1,\n", "                 from inc.c:1:\n"},
       "inc.c(1) : note: from\n", false},
      {"gcc_inlined_from", {"    inlined from 'main' at inl.c:9:3:\n"}, "inl.c(9,3) : note: inlined from 'main'\n", false},
      {"meson_error", {"../lib/meson.build:1:0: ERROR: File x.c does not exist.\n"},
       "../lib/meson.build(1) : error: File x.c does not exist.\n", true},
      {"cmake_message", {"CMake Error at lib/CMakeLists.txt:1 (add_library):\n"},
       "lib/CMakeLists.txt(1) : error: CMake Error at lib/CMakeLists.txt:1 (add_library):\n", true},
      {"cmake_message", {"CMake Warning at CMakeLists.txt:4 (message):\n"},
       "CMakeLists.txt(4) : warning: CMake Warning at CMakeLists.txt:4 (message):\n", false},
      {"make_recipe_failed", {"make: *** [Makefile:2: all] Error 1\n"},
       "Makefile(2) : error: make: *** [Makefile:2: all] Error 1\n", true},
      {"make_recipe_failed", {"src/a.c(3,1) : error: x\n", "make: *** [Makefile:2: all] Error 1\n"},
       "Makefile(2) : note: make: *** [Makefile:2: all] Error 1\n", false},
      {"ninja_error", {"ninja: error: build.ninja:3: expected ':', got newline ($ also escapes ':')\n"},
       "build.ninja(3) : error: expected ':', got newline ($ also escapes ':')\n", true},
      {"ninja_error", {"ninja: error: '../src/x.c', needed by 'y.o', missing and no known rule to make it\n"}, "", true},
      {"ld_error_after_function",
       {"/usr/bin/ld: /usr/lib/x86_64-linux-gnu/Scrt1.o: in function `_start':\n",
        "(.text+0x17): undefined reference to `main'\n"},
       "ld: error: (.text+0x17): undefined reference to `main'\n", true},
      {"ld_error_after_function",
       {"farmain.o: in function `main':\n",
        "/p/src/farmain.c:5:(.text+0xc): relocation truncated to fit: R_X86_64_PC32 against symbol `tail'\n"},
       "/p/src/farmain.c(5) : error: relocation truncated to fit: R_X86_64_PC32 against symbol `tail'\n", true},
      {"linker_own_error", {"/usr/bin/ld: cannot find -lfoo: No such file or directory\n"},
       "ld: error: cannot find -lfoo: No such file or directory\n", true},
      {"linker_own_error", {"/usr/bin/ld: main.o: undefined reference to symbol 'cos@@GLIBC_2.2.5'\n"},
       "ld: error: main.o: undefined reference to symbol 'cos@@GLIBC_2.2.5'\n", true},
      {"linker_own_error",
       {"/usr/bin/ld: np.o: relocation R_X86_64_PC32 against symbol `counter' can not be used when making a shared "
        "object; recompile with -fPIC\n"},
       "ld: error: np.o: relocation R_X86_64_PC32 against symbol `counter' can not be used when making a shared object; "
       "recompile with -fPIC\n",
       true},
      {"linker_own_error", {"/usr/bin/ld.gold: error: d2.o: multiple definition of 'dup'\n"}, "", true},
      {"linker_own_error", {"mold: fatal: library not found: foo\n"}, "mold: fatal error: library not found: foo\n", true},
      {"lld_error", {"mold: error: undefined symbol: g\n"}, "", true},
      {"lld_place",
       {"ld.lld: error: farmain.o:(function main: .text+0xc): relocation R_X86_64_PC32 out of range\n",
        ">>> referenced by farmain.c:5 (src/farmain.c:5)\n"},
       "src/farmain.c(5) : error: farmain.o:(function main: .text+0xc): relocation R_X86_64_PC32 out of range\n", true},
      {"lld_place",
       {"ld.lld: error: duplicate symbol: dup\n", ">>> defined at d1.c:1 (/p/d1.c:1)\n", ">>>            d1.o:(dup)\n",
        ">>> defined at d2.c:1 (/p/d2.c:1)\n"},
       "/p/d2.c(1) : note: duplicate symbol: dup\n", false},
      {"gold_function_error", {"gu.o:gu.c:function f: error: undefined reference to 'g'\n"},
       "ld.gold: error: gu.o:gu.c:function f: undefined reference to 'g'\n", true},
      // MSVC's linker's two forms (no MSVC here to capture them from).
      {"msvc_link_error", {"LINK : fatal error LNK1120: 1 unresolved externals\n"}, "", true},
      {"msvc_link_error", {"main.obj : error LNK2019: unresolved external symbol f referenced in function main\n"}, "",
       true},
  };
  return cases;
}

TEST(BuildRules, EveryRowClaimsItsLine) {
  files() = {"/p/lib/src/stats.c"};
  for (const row_case& c : row_cases()) {
    SCOPED_TRACE(std::string(c.row) + ": " + c.lines.back());
    build_rules rules(directory_tracker("/p", false, test_file), rule_messages(catalog_languages()));
    judgement j;
    std::string out;
    for (const std::string& line : c.lines) {
      out.clear();
      j = rules.judge_line(line, out);
    }
    EXPECT_EQ(j.row, c.row);
    EXPECT_EQ(out, c.listed);
    EXPECT_EQ(j.error, c.error);
  }
  for (std::size_t row = 0; row < build_rules::row_count(); ++row) {
    bool has_case = false;
    for (const row_case& c : row_cases()) has_case = has_case || build_rules::row_name(row) == c.row;
    EXPECT_TRUE(has_case) << build_rules::row_name(row) << " has no case";
  }
}

// The same words where their tool did not write them: quoted in a source
// line, in a commit message, a diff, a test's output, grep's. Each passes
// through, counted as nothing, with the lines before it that a real run
// prints.
TEST(BuildRules, ToolsWordsElsewherePassThrough) {
  const std::vector<std::vector<std::string>> cases = {
      // GCC quoting the source line of a warning.
      {"src/a.c:3:9: warning: unused variable 'm' [-Wunused-variable]\n",
       "    3 |   char *m = \"make: *** No rule to make target 'x'.  Stop.\";\n"},
      {"    3 |   char *m = \"/usr/bin/ld: a.c:5: undefined reference to `f'\";\n"},
      {"        msg = \"src/a.c:3:1: fatal error: x.h: No such file or directory\"\n"},
      // git log -1: an indented commit message.
      {"commit 0123456789abcdef\n", "    make[1]: Entering directory '/p/lib'\n",
       "    make: *** No rule to make target 'x'.  Stop.\n"},
      // git diff of a log.
      {"@@ -6,3 +6,4 @@ make: *** No rule to make target 'x'.  Stop.\n"},
      {"+make: *** No rule to make target 'x'.  Stop.\n"},
      {"+main.c:(.text+0xa): undefined reference to `f'\n"},
      // The section form with no ld line before it (git log -p).
      {"main.c:(.text+0xa): undefined reference to `f'\n"},
      // GoogleTest and pytest output quoting such lines.
      {"tests/a_test.cpp:40: Failure\n", "Expected equality of these values:\n",
       "  line\n    Which is: \"make: *** No rule to make target 'x'.  Stop.\"\n"},
      {"E       AssertionError: assert 'Makefile:2: *** missing separator.  Stop.' == ''\n"},
      // grep -n output of a log.
      {"build.log:12:Makefile:3: *** missing separator.  Stop.\n"},
      {"notes.txt:3: undefined reference to `f' is what ld says\n"},
      {"docs/make.txt:7: *** [Makefile:35: x] Error 1\n"},
  };
  files() = {"/p/lib/Makefile"};
  for (const std::vector<std::string>& lines : cases) {
    SCOPED_TRACE(lines.back());
    int errors = 0;
    EXPECT_EQ(judged(lines, &errors), lines);
    EXPECT_EQ(errors, 0);
  }
}

}  // namespace
