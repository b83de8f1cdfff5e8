#include "filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "memory_io.h"

namespace {

using namespace std::string_literals;

// A log with every kind of line the loop must keep apart: diagnostics, long
// lines on both sides of the bound, NUL and CR bytes, no final line feed.
std::string mixed_log() {
  std::string log =
      "make[1]: Entering directory '/src'\n"
      "gcc -c -O2 -Wall a.c -o a.o\n"
      "a.c: In function 'main':\n"
      "a.c:12:5: warning: unused variable 'x' [-Wunused-variable]\n"
      "   12 |     int x;\n"
      "      |         ^\n"
      "a.c:20:1: error: expected ';' before '}' token\n"
      "a.c:21:1: error: an error: warning: that is a warning\n"
      "C:\\src\\b.c:7: error: windows path\r\n"
      "nul\0in: the middle\n"s;
  log += "a.c:1:1: error: " + std::string(line_bound, 'e') + "\n";
  log += "a.c:2: warning: " + std::string(line_bound - 17, 'w') + "\n";
  log += std::string(3 * line_bound, 'x') + "\n";
  log += "a.c:22:1: error: " + std::string(300, ' ') + ": warning: far on\n";
  log += "collect2: error: ld returned 1 exit status\n";
  log += "a.c:99: warning: no line feed at the end";
  return log;
}

TEST(Filter, OutputIsTheSameHoweverTheInputIsSplitIntoReads) {
  const std::string log = mixed_log();
  bool error_seen = false;
  const std::string expected = expected_output(log, &error_seen);
  ASSERT_TRUE(error_seen);

  std::mt19937 random(20261220);
  std::vector<std::size_t> random_sizes;
  for (int i = 0; i < 500; ++i)
    random_sizes.push_back(std::uniform_int_distribution<std::size_t>(1, 9000)(random));
  const std::vector<std::vector<std::size_t>> splits = {
      {}, {1}, {2}, {7, 1, 300}, random_sizes, {line_bound - 1}, {line_bound + 1}};
  for (const std::vector<std::size_t>& sizes : splits) {
    SCOPED_TRACE("first read size " + std::to_string(sizes.empty() ? 0 : sizes[0]));
    memory_io io(log);
    io.read_sizes = sizes;
    const run_outcome r = run(io);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.output == expected);
    EXPECT_TRUE(r.complaints.empty());
  }
}

TEST(Filter, SmallBuffersGiveTheSameOutput) {
  const std::string log = mixed_log();
  const struct {
    std::size_t bound, read_size;
  } cases[] = {{100, 7}, {100, 100}, {30, 1}, {1, 1}, {line_bound, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("bound " + std::to_string(c.bound) + ", reads of " + std::to_string(c.read_size));
    bool error_seen = false;
    const std::string expected = expected_output(log, &error_seen, c.bound);
    memory_io io(log);
    filter_sizes sizes;
    sizes.bound = c.bound;
    sizes.read_size = c.read_size;
    EXPECT_EQ(run_filter(io, sizes), error_seen ? 1 : 0);
    EXPECT_TRUE(io.output == expected);
  }
}

TEST(Filter, ExitStatus) {
  const struct {
    std::string input;
    int status;
  } cases[] = {
      {"", 0},
      {"plain text\n", 0},
      {"a.c:1:2: warning: w\n", 0},
      {"a.c:3:10: fatal error: x.h: No such file or directory\n"
       "collect2: error: ld returned 1 exit status\n"
       "make: *** [all] Error 1\n",
       0},
      {"a.c:7:1: error: x: warning: y\n", 0},
      {"a.c:1: error: first\nok\n", 1},
      {"ok\na.c:1: error: last", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const run_outcome r = run(c.input);
    EXPECT_EQ(r.status, c.status);
    bool error_seen;
    EXPECT_EQ(r.output, expected_output(c.input, &error_seen));
  }
}

TEST(Filter, LongLines) {
  const std::string pad(300, 'x');
  const std::string long_pad(2 * line_bound, 'x');
  const struct {
    std::string input;
    std::string output;
    int status;
  } cases[] = {
      // A marker past the first 255 bytes still counts.
      {"a.c:1: " + pad + ": error: late\n", "a.c(1) : error: late\n", 1},
      // Text in the middle of a line is never judged as a line of its own.
      {"make: " + pad + "b.c:7: error: z\n", "make: " + pad + "b.c:7: error: z\n", 0},
      {long_pad + "b.c:7: error: z\n", long_pad + "b.c:7: error: z\n", 0},
      // Past the bound, the rest of the line is copied as it is.
      {"a.c:1: error: " + long_pad + "\n", "a.c(1) : error: " + long_pad + "\n", 1},
      {"a.c:1: " + long_pad + ": error: beyond\n", "a.c:1: " + long_pad + ": error: beyond\n", 0},
      {long_pad + "\na.c:1: error: next\n", long_pad + "\na.c(1) : error: next\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    for (std::size_t read_size : {std::size_t{0}, std::size_t{1000}}) {
      memory_io io(c.input);
      if (read_size) io.read_sizes = {read_size};
      const run_outcome r = run(io);
      EXPECT_EQ(r.status, c.status);
      EXPECT_TRUE(r.output == c.output) << r.output.substr(0, 60);
    }
  }
}

TEST(Filter, LineBoundEdge) {
  // A line is judged on its first line_bound bytes, whatever its length:
  // the marker counts while its last byte lies within them.
  const std::string head = "a.c:1: ";
  const std::string marker = ": error:";
  const std::size_t fill = line_bound - head.size() - marker.size();
  const struct {
    std::size_t extra;
    int status;
  } cases[] = {{0, 1}, {1, 1}, {2, 0}};  // the line feed's place, then past it
  for (const auto& c : cases) {
    const std::string line = head + std::string(fill - 1 + c.extra, 'x') + marker + "\n";
    SCOPED_TRACE(line.size());
    const run_outcome r = run(line);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.output == (c.status ? "a.c(1) : error:\n" : line));
  }
}

TEST(Filter, EveryByteSurvives) {
  const std::string input = "nul\0byte\n\r\n\x1a\xff\xfe a.c:1\0: z\n"s
                            "a.c:2: error: after\0nul\r\n"s
                            "no line feed\0"s;
  const run_outcome r = run(input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "nul\0byte\n\r\n\x1a\xff\xfe a.c:1\0: z\n"s
                      "a.c(2) : error: after\0nul\r\n"s
                      "no line feed\0"s);
}

TEST(Filter, FinishesPartialWrites) {
  const std::string log = mixed_log();
  memory_io io(log);
  io.write_limit = 1000;
  bool error_seen;
  EXPECT_EQ(run(io).status, 1);
  EXPECT_TRUE(io.output == expected_output(log, &error_seen));
}

// Records how much output had been written each time the loop asked for
// more input.
class watching_io : public memory_io {
 public:
  using memory_io::memory_io;
  std::vector<std::string> written_before_read;
  io_result read(char* buffer, std::size_t capacity) override {
    written_before_read.push_back(output);
    return memory_io::read(buffer, capacity);
  }
};

TEST(Filter, WritesEachLineBeforeReadingTheNext) {
  const std::vector<std::string> lines = {"make: start\n", "a.c:1:1: error: e\n",
                                          "a.c:2: warning: w\n", "half a line"};
  std::string input;
  std::vector<std::size_t> sizes;
  for (const std::string& line : lines) {
    input += line;
    sizes.push_back(line.size());
  }
  watching_io io(input);
  io.read_sizes = sizes;
  run_filter(io);
  ASSERT_EQ(io.written_before_read.size(), lines.size() + 1);
  EXPECT_EQ(io.written_before_read[1], "make: start\n");
  EXPECT_EQ(io.written_before_read[2], "make: start\na.c(1) : error: e\n");
  EXPECT_EQ(io.written_before_read[3],
            "make: start\na.c(1) : error: e\na.c(2) : warning: w\n");
  // An unfinished line waits for its line feed or the end of the input.
  EXPECT_EQ(io.written_before_read[4], io.written_before_read[3]);
  EXPECT_EQ(io.output, io.written_before_read[3] + "half a line");
}

TEST(Filter, MarkerLinesAfterLinesOfAnyLength) {
  // The search for a marker also notes where the last line feed before it
  // is, across blocks of 64 bytes at most: every length of name and of the
  // line before must give the marker's line whole.
  for (std::size_t before = 0; before < 140; before += before < 70 ? 1 : 3) {
    for (std::size_t name = 1; name < 140; name += name < 70 ? 1 : 3) {
      const std::string file(name, 'f');
      const std::string input = std::string(before, 'p') + "\n" + file + ":3: error: e\n";
      SCOPED_TRACE(input);
      const run_outcome r = run(input);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.output, std::string(before, 'p') + "\n" + file + "(3) : error: e\n");
    }
  }
}

TEST(Filter, WhatEachReadLetsOut) {
  // Complete lines leave at once; an unfinished line waits, also when it
  // ends in what may yet become a marker, or holds one already.
  const struct {
    std::vector<std::string> reads;
    std::vector<std::string> written;  // after each read
  } cases[] = {
      {{"ok\na.c:1: err", "or: x\n"}, {"ok\n", "ok\na.c(1) : error: x\n"}},
      {{"ok\nabc:", " x\nz\n"}, {"ok\n", "ok\nabc: x\nz\n"}},
      {{"a.c:1: error: x", "y\nb"}, {"", "a.c(1) : error: xy\n"}},
      {{"a.c:1", ": warning: w\n"}, {"", "a.c(1) : warning: w\n"}},
      {{"plain\nplain", " still\n"}, {"plain\n", "plain\nplain still\n"}},
  };
  for (const auto& c : cases) {
    std::string input;
    std::vector<std::size_t> sizes;
    for (const std::string& piece : c.reads) {
      input += piece;
      sizes.push_back(piece.size());
    }
    SCOPED_TRACE(input);
    watching_io io(input);
    io.read_sizes = sizes;
    run_filter(io);
    ASSERT_EQ(io.written_before_read.size(), c.reads.size() + 1);
    for (std::size_t i = 0; i < c.written.size(); ++i)
      EXPECT_EQ(io.written_before_read[i + 1], c.written[i]) << "after read " << i + 1;
    bool error_seen;
    EXPECT_EQ(io.output, expected_output(input, &error_seen));
  }
}

TEST(Filter, LinesWithoutMarkersPassAtAnyBound) {
  // However small the bound, lines without a marker pass whole, those with
  // a marker within the bound are rewritten, and the rest of a longer line
  // is copied.
  const std::string log = "no marker: at all\n" + std::string(500, 'x') + "\n" +
                          "a.c:1: error: e\n" + std::string(300, 'y') + ": error: beyond\n" +
                          "ab: warning" + std::string(200, '!') + "\nb.c:2: warning: w";
  for (std::size_t bound : {1, 2, 8, 15, 16, 17, 20, 64, 1000}) {
    for (std::size_t read_size : {1, 3, 16, 100}) {
      SCOPED_TRACE("bound " + std::to_string(bound) + ", reads of " + std::to_string(read_size));
      bool error_seen = false;
      const std::string expected = expected_output(log, &error_seen, bound);
      memory_io io(log);
      filter_sizes sizes;
      sizes.bound = bound;
      sizes.read_size = read_size;
      EXPECT_EQ(run_filter(io, sizes), error_seen ? 1 : 0);
      EXPECT_TRUE(io.output == expected);
      EXPECT_TRUE(io.input_used_up());
    }
  }
}

TEST(Filter, OneWriteForAllTheLinesOfOneRead) {
  std::string input;
  for (int i = 0; i < 1000; ++i)
    input += i % 10 ? "plain line\n" : "a.c:" + std::to_string(i) + ": error: e\n";
  memory_io io(input);
  EXPECT_EQ(run(io).status, 1);
  EXPECT_EQ(io.reads, 1u);
  EXPECT_EQ(io.write_calls, 1u);
}

TEST(Filter, WriteFailureIsReportedOnceAndTheInputIsStillRead) {
  std::string input;
  for (int i = 0; i < 100; ++i) input += "a.c:1: error: line " + std::to_string(i) + "\n";
  memory_io io(input);
  io.read_sizes = {50};
  io.fail_writes_after = 120;
  io.write_error = 28;
  const run_outcome r = run(io);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(io.input_used_up());
  EXPECT_EQ(io.output.size(), 120u);
  EXPECT_EQ(io.failed_write_calls, 1u);  // nothing is written after a hole
  EXPECT_EQ(r.complaints, std::vector<std::string>{"vsdiag: write error: error 28"});
}

TEST(Filter, ReadFailureEndsTheLoopAfterWritingWhatWasRead) {
  memory_io io("a.c:1: warning: w\nunfinished");
  io.read_error = 5;
  const run_outcome r = run(io);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, "a.c(1) : warning: w\nunfinished");
  EXPECT_EQ(r.complaints, std::vector<std::string>{"vsdiag: read error: error 5"});
}

TEST(Filter, FailureStatusWinsOverErrorLines) {
  memory_io io("a.c:1: error: e\n");
  io.read_error = 5;
  io.fail_writes_after = 0;
  io.write_error = 32;
  const run_outcome r = run(io);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.complaints, (std::vector<std::string>{"vsdiag: write error: error 32",
                                                    "vsdiag: read error: error 5"}));
}

TEST(Filter, AnUnfinishedLinePastTheBoundIsCopiedAsItComes) {
  // Judged on its first bytes, a long line need not wait for its line feed:
  // what has come of it is out before the next read.
  const std::string start = "a.c:1: error: " + std::string(2 * line_bound, 'x');
  const std::string more(1000, 'y');
  watching_io io(start + more + "\n");
  io.read_sizes = {start.size(), more.size(), 1};
  EXPECT_EQ(run_filter(io), 1);
  ASSERT_EQ(io.written_before_read.size(), 4u);  // the last read finds the end
  EXPECT_TRUE(io.written_before_read[1] == "a.c(1) : error: " + start.substr(14));
  EXPECT_TRUE(io.written_before_read[2] == io.written_before_read[1] + more);
}

}  // namespace
