// The POSIX streams retry reads and writes that a signal interrupts, and
// finish the complaint on a standard error that is full for a moment.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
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

// Whether thread `tid` of this process is asleep in the kernel, as it is
// while it waits for a pipe to take more.
bool is_asleep(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && line.compare(end_of_name + 1, 3, " S ") == 0;
}

// Reads `fd` until every writer has closed it.
std::string read_to_end(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(PosixIo, ComplaintIsFinishedWhenStandardErrorIsFullForAMoment) {
  const struct {
    const char* name;
    bool nonblocking;
    bool full_first;           // the pipe holds all it can before the complaint
    std::size_t message_size;  // more than the pipe holds: a partial write
    bool interrupted;          // signals without SA_RESTART meanwhile
  } cases[] = {
      {"non-blocking, full", true, true, 60, false},
      {"non-blocking, longer than the pipe", true, false, 3 * 4096, false},
      {"non-blocking, full, interrupted", true, true, 60, true},
      {"blocking, full, interrupted", false, true, 60, true},
  };
  filter_io& io = standard_io();  // before the descriptors are swapped
  catch_interruptions();
  const long complainer = syscall(SYS_gettid);
  const pthread_t main_thread = pthread_self();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(fcntl(p[1], F_SETPIPE_SZ, 4096), 4096);
    if (c.nonblocking) fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
    const std::string fill(c.full_first ? 4096 : 0, 'f');
    if (!fill.empty()) {
      ASSERT_EQ(write(p[1], fill.data(), fill.size()), 4096);
    }
    std::string message = "vsdiag: write error: Broken pipe";
    message.resize(c.message_size, 'm');
    // The reader starts only once the complaint waits for room: a
    // complaint that gave up instead would leave only the filling.
    std::string got;
    std::thread reader([&] {
      while (!is_asleep(complainer)) sched_yield();
      if (c.interrupted) {
        signals_caught = 0;
        while (signals_caught < 200) {
          pthread_kill(main_thread, SIGUSR1);
          sched_yield();
        }
        while (!is_asleep(complainer)) sched_yield();
      }
      got = read_to_end(p[0]);
    });
    {
      redirected err(STDERR_FILENO, p[1]);
      io.complain(message);
    }
    close(p[1]);  // the reader sees the end once standard error is back
    reader.join();
    close(p[0]);
    EXPECT_TRUE(got == fill + message + "\n") << got.size() << " bytes: " << got.substr(0, 80);
  }
}

}  // namespace
