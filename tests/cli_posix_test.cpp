// The built program through real pipes and descriptors.
#include <gtest/gtest.h>

#include <string>

#include "process_posix.h"

namespace {

const std::string sample =
    "gcc -c a.c\n"
    "a.c: In function 'f':\n"
    "a.c:3:5: warning: unused variable 'x'\n"
    "a.c:9:1: error: expected ';'\n"
    "make: *** [all] Error 1\n";
const std::string sample_rewritten =
    "gcc -c a.c\n"
    "a.c: In function 'f':\n"
    "a.c(3) : warning: unused variable 'x'\n"
    "a.c(9) : error: expected ';'\n"
    "make: *** [all] Error 1\n";

TEST(Program, ExitStatusSaysWhetherAnErrorLineWasRewritten) {
  const struct {
    std::string input;
    int status;
  } cases[] = {
      {"", 0},
      {"a.c:1:1: warning: w\n", 0},
      {"collect2: error: ld returned 1 exit status\n", 0},
      {sample, 1},
  };
  for (const auto& c : cases) {
    const child_outcome r = run_vsdiag(c.input);
    EXPECT_EQ(r.exit_status, c.status) << c.input;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(run_vsdiag("").out, "");
  EXPECT_EQ(run_vsdiag(sample).out, sample_rewritten);
}

TEST(Program, ArgumentsChangeNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-"}, {"no-such-file", "-x", ""}}) {
    child_options o;
    o.args = args;
    const child_outcome r = run_vsdiag(sample, o);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, sample_rewritten);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Program, EachLineComesOutBeforeTheNextIsWritten) {
  // Each answer must arrive while the producer still holds the next line:
  // a filter that waited for more input would never answer here.
  live_child child;
  const std::pair<std::string, std::string> exchanges[] = {
      {"make: start\n", "make: start\n"},
      {"a.c:1:2: error: e\n", "a.c(1) : error: e\n"},
      {"a.c:2: warning: w\n", "a.c(2) : warning: w\n"},
      {"tail without a line feed", ""},
  };
  for (const auto& [line, answer] : exchanges) {
    child.send(line);
    EXPECT_EQ(child.receive(answer.size()), answer);
  }
  const child_outcome r = child.finish();
  EXPECT_EQ(r.out, "tail without a line feed");
  EXPECT_EQ(r.exit_status, 1);
}

TEST(Program, WriteErrorIsReported) {
  child_options o;
  o.out = stream_setup::path;
  o.out_path = "/dev/full";
  const child_outcome r = run_vsdiag(sample, o);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "vsdiag: write error: No space left on device\n");
}

TEST(Program, ReadErrorIsReported) {
  child_options o;
  o.in = stream_setup::path;
  o.in_path = ".";
  const child_outcome r = run_vsdiag("", o);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vsdiag: read error: Is a directory\n");
}

}  // namespace
