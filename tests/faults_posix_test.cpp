// How the built program meets failing, closed, slow and huge streams.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "process_posix.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool built_with_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool built_with_address_sanitizer = true;
#else
constexpr bool built_with_address_sanitizer = false;
#endif
#else
constexpr bool built_with_address_sanitizer = false;
#endif

std::string error_lines(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "a.c:" + std::to_string(i) + ": error: e\n";
  return s;
}

// Whether the writer of the pipe `fd` has gone, without reading from it.
bool has_ended(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

TEST(Faults, OutputFailures) {
  const struct {
    const char* name;
    stream_setup out;
    const char* path;
    const char* message;
  } cases[] = {
      {"full device", stream_setup::path, "/dev/full",
       "vsdiag: write error: No space left on device\n"},
      {"closed", stream_setup::closed, "", "vsdiag: write error: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    child_options o;
    o.out = c.out;
    o.out_path = c.path;
    const child_outcome r = run_vsdiag(error_lines(50000), o);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(Faults, InputFailures) {
  const struct {
    const char* name;
    stream_setup in;
    const char* path;
    const char* message;
  } cases[] = {
      {"directory", stream_setup::path, ".", "vsdiag: read error: Is a directory\n"},
      {"closed", stream_setup::closed, "", "vsdiag: read error: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    child_options o;
    o.in = c.in;
    o.in_path = c.path;
    const child_outcome r = run_vsdiag("", o);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(Faults, ReaderGoneEndsTheProcessQuietly) {
  // As `| head -n 1` and `| :` do: the reader leaves after one line, or
  // before reading anything.
  for (const bool read_first_line : {true, false}) {
    SCOPED_TRACE(read_first_line ? "head -n 1" : ":");
    live_child child;
    if (read_first_line) {
      ASSERT_TRUE(child.send("a.c:1: error: first\n"));
      EXPECT_EQ(child.receive(22), "a.c(1) : error: first\n");
    }
    child.close_output();
    // vsdiag dies at its next write, and the producer then sees a broken
    // pipe; a vsdiag that went on would take all of this.
    const std::string more = error_lines(1000);
    for (int i = 0; i < 4000 && child.send(more); ++i) {
    }
    const child_outcome r = child.finish();
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Faults, ReaderGoneWithSigpipeIgnoredReadsTheInputToItsEnd) {
  child_options o;
  o.ignore_sigpipe = true;
  live_child child(o);
  child.close_output();
  // The producer never sees a broken pipe: every byte is taken.
  const std::string chunk = error_lines(10000);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(child.send(chunk)) << i;
  const child_outcome r = child.finish();
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "vsdiag: write error: Broken pipe\n");
}

TEST(Faults, NonBlockingInputFromASlowProducer) {
  // The producer waits for each answer before it writes again, so every
  // read after the first finds the pipe empty.
  child_options o;
  o.nonblocking = true;
  live_child child(o);
  for (int i = 1; i <= 200; ++i) {
    const std::string n = std::to_string(i);
    const std::string answer = "a.c(" + n + ") : warning: w\n";
    ASSERT_TRUE(child.send("a.c:" + n + ": warning: w\n"));
    ASSERT_EQ(child.receive(answer.size()), answer);
  }
  const child_outcome r = child.finish();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(Faults, NonBlockingOutputToASlowReader) {
  child_options o;
  o.nonblocking = true;
  live_child child(o);
  const int out = child.output_fd();
  std::string input, expected;
  for (int i = 0; i < 200000; ++i) {
    input += "x.c:" + std::to_string(i) + ": warning: w\n";
    expected += "x.c(" + std::to_string(i) + ") : warning: w\n";
  }
  std::thread producer([&] {
    child.send(input);
    child.close_input();
  });
  // Read nothing until the output pipe is full: vsdiag's next write finds
  // no room and must wait instead of failing. vsdiag may size its pipes
  // before it writes, so the capacity counts once output has come.
  int queued = 0;
  int capacity = 1;
  while (ioctl(out, FIONREAD, &queued) == 0 && queued < capacity && !has_ended(out)) {
    if (queued > 0) capacity = fcntl(out, F_GETPIPE_SZ);
    sched_yield();
  }
  ASSERT_LT(static_cast<std::size_t>(capacity), expected.size() / 2);
  const std::string got = child.receive(expected.size() + 1);  // to the end
  producer.join();
  const child_outcome r = child.finish();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
}

TEST(Faults, GigabyteLineInBoundedMemory) {
  const std::size_t total = std::size_t{1} << 30;
  const std::string head = "a.c:1: error: ";
  const std::string fill(1 << 20, 'x');
  std::size_t sent = 0;
  std::string start;
  std::size_t received = 0;
  bool all_x = true;
  const child_outcome r = run_vsdiag_streaming(
      [&]() -> std::string_view {
        if (sent == 0) {
          sent = head.size();
          return head;
        }
        if (sent >= total) return {};
        const std::size_t n = std::min(fill.size(), total - sent);
        sent += n;
        return std::string_view(fill).substr(0, n);
      },
      [&](std::string_view got) {
        received += got.size();
        const std::size_t want = 16;  // "a.c(1) : error: "
        if (start.size() < want) {
          const std::size_t take = std::min(want - start.size(), got.size());
          start.append(got.substr(0, take));
          got.remove_prefix(take);
        }
        all_x = all_x && got.find_first_not_of('x') == std::string_view::npos;
      });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(start, "a.c(1) : error: ");
  EXPECT_TRUE(all_x);
  EXPECT_EQ(received, total + 2);
  if (built_with_address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer's shadow memory makes the resident size meaningless";
#ifdef VSDIAG_EXE_EMULATED
  GTEST_SKIP() << "vsdiag runs under an emulator, whose own memory is in the resident size";
#endif
  EXPECT_LT(r.max_rss_kib, 16 * 1024);
}

}  // namespace
