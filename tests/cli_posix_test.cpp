// The built program through real pipes and descriptors.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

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

TEST(Program, AnUnfinishedLineWaitsForItsLineFeed) {
  // The first piece goes in one write, so vsdiag holds the start of the
  // unfinished line when it answers the finished one; had it let that start
  // out, the line could no longer be rewritten when its rest came.
  const struct {
    std::string start, rest, answer;
  } cases[] = {
      {"a.c:3:1: err", "or: x\n", "a.c(3) : error: x\n"},
      {"a.c:1: warning: Running tests... ", "done\n", "a.c(1) : warning: Running tests... done\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    live_child child;
    ASSERT_TRUE(child.send("make: start\n" + c.start));
    EXPECT_EQ(child.receive(12), "make: start\n");
    ASSERT_TRUE(child.send(c.rest));
    EXPECT_EQ(child.receive(c.answer.size()), c.answer);
    EXPECT_EQ(child.finish().exit_status, c.answer.find(": error:") == std::string::npos ? 0 : 1);
  }
}

TEST(Program, WriteAndReadErrorsAreReportedInTurn) {
#ifndef __linux__
  GTEST_SKIP() << "needs Linux's reset of a socket closed with bytes unread";
#else
  // The input is a socket whose peer has gone with bytes of its own unread:
  // after the line that is in it, a read fails with ECONNRESET. The output
  // is full, so the write of that line fails first.
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const std::string line = "a.c:1: error: e\n";
  ASSERT_EQ(write(ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ASSERT_EQ(write(ends[0], "x", 1), 1);
  close(ends[1]);
  child_options o;
  o.in = stream_setup::descriptor;
  o.in_fd = ends[0];
  o.out = stream_setup::path;
  o.out_path = "/dev/full";
  const child_outcome r = run_vsdiag("", o);
  close(ends[0]);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err,
            "vsdiag: write error: No space left on device\n"
            "vsdiag: read error: Connection reset by peer\n");
#endif
}

}  // namespace
