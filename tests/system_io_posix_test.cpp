// The POSIX streams retry reads and writes that a signal interrupts.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "system_io.h"

namespace {

std::atomic<int> signals_caught{0};
void count_signal(int) { ++signals_caught; }

// Installs a handler without SA_RESTART, so that a blocked read or write
// returns EINTR instead of being restarted by the kernel.
void catch_interruptions() {
  struct sigaction action {};
  action.sa_handler = count_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGUSR1, &action, nullptr);
}

// Signals `target` many times while it is blocked, then runs `release`.
std::thread interrupter(pthread_t target, std::function<void()> release) {
  signals_caught = 0;
  return std::thread([target, release] {
    while (signals_caught < 200) {
      pthread_kill(target, SIGUSR1);
      sched_yield();
    }
    release();
  });
}

// Puts a pipe's end in place of a standard descriptor for one test.
class redirected {
 public:
  redirected(int fd, int replacement) : fd_(fd), saved_(dup(fd)) { dup2(replacement, fd); }
  ~redirected() {
    dup2(saved_, fd_);
    close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

TEST(PosixIo, ReadIsRetriedWhenInterrupted) {
  filter_io& io = standard_io();  // before the descriptors are swapped
  catch_interruptions();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  redirected in(STDIN_FILENO, p[0]);
  std::thread t = interrupter(pthread_self(), [&] { ASSERT_EQ(write(p[1], "late\n", 5), 5); });
  char buffer[16];
  const io_result r = io.read(buffer, sizeof buffer);
  t.join();
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(std::string(buffer, r.bytes), "late\n");
  close(p[0]);
  close(p[1]);
}

TEST(PosixIo, WriteIsRetriedWhenInterrupted) {
  filter_io& io = standard_io();  // before the descriptors are swapped
  catch_interruptions();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_GT(fcntl(p[1], F_SETPIPE_SZ, 4096), 0);
  const std::string fill(4096, 'f');
  ASSERT_EQ(write(p[1], fill.data(), fill.size()), 4096);  // now full
  std::string drained;
  {
    redirected out(STDOUT_FILENO, p[1]);
    // The helper takes the filling out only after many signals, while the
    // write is blocked; the rest it leaves for the test to read.
    std::thread t = interrupter(pthread_self(), [&] {
      char buffer[4096];
      while (drained.size() < fill.size()) {
        const ssize_t n = read(p[0], buffer, fill.size() - drained.size());
        if (n <= 0) break;
        drained.append(buffer, static_cast<std::size_t>(n));
      }
    });
    const io_result r = io.write("more\n", 5);
    t.join();
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.bytes, 5u);
  }
  char rest[16];
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  const ssize_t n = read(p[0], rest, sizeof rest);
  if (n > 0) drained.append(rest, static_cast<std::size_t>(n));
  EXPECT_EQ(drained, fill + "more\n");
  close(p[0]);
  close(p[1]);
}

}  // namespace
