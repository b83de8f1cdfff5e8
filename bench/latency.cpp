// Measures how long a line takes to come out of the filter: a producer
// writes one line, waits until its rewritten text has been read back, and
// only then writes the next. Prints the median and 99th percentile.
//   latency PROGRAM [LINES [PROGRAM...]]
// With more than one program, each line goes to each of them in turn, so
// that all of them meet the machine in the same state: a wake-up on a busy
// or idle processor changes a line's time more than any filter does.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "write_all_posix.h"

namespace {

bool read_exactly(int fd, std::size_t count) {
  char buffer[4096];
  while (count > 0) {
    const ssize_t n = read(fd, buffer, std::min(count, sizeof buffer));
    if (n <= 0) return false;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

struct filter_process {
  const char* program = nullptr;
  pid_t pid = -1;
  int to = -1;    // its standard input
  int from = -1;  // its standard output
  std::vector<double> micros;
};

// Starts `program` with no arguments between two pipes.
bool start(filter_process& p) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return false;
  // Programs started later must not hold this one's pipes open.
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) fcntl(fd, F_SETFD, FD_CLOEXEC);
  p.pid = fork();
  if (p.pid < 0) return false;
  if (p.pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    // LINES is this program's argument, not the measured one's.
    char* const argv[] = {const_cast<char*>(p.program), nullptr};
    execv(argv[0], argv);
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  p.to = to_child[1];
  p.from = from_child[0];
  return true;
}

void report(const filter_process& p, int lines, bool named) {
  std::vector<double> sorted = p.micros;
  std::sort(sorted.begin(), sorted.end());
  const auto at = [&](double q) { return sorted[static_cast<std::size_t>(q * (sorted.size() - 1))]; };
  if (named) std::printf("%s: ", p.program);
  std::printf("latency over %d lines: median %.1f us, p99 %.1f us, max %.1f us\n", lines, at(0.5),
              at(0.99), sorted.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: latency PROGRAM [LINES [PROGRAM...]]\n");
    return 2;
  }
  const int lines = argc > 2 ? std::atoi(argv[2]) : 2000;
  if (lines < 1) {
    std::fprintf(stderr, "latency: LINES must be a positive number\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::vector<filter_process> filters(1);
  filters[0].program = argv[1];
  for (int i = 3; i < argc; ++i) filters.emplace_back().program = argv[i];
  for (filter_process& f : filters)
    if (!start(f)) return 2;

  for (int i = 0; i < lines; ++i) {
    const bool diagnostic = i % 3 == 0;
    const std::string n = std::to_string(i + 1);
    const std::string line = diagnostic ? "src/a.c:" + n + ":7: warning: unused variable\n"
                                        : "[ 12%] Building CXX object src/a" + n + ".cpp.o\n";
    // ":N:7" becomes "(N) ", so the answer is as long as the line.
    const std::size_t answer = line.size();
    for (filter_process& f : filters) {
      const auto start_time = std::chrono::steady_clock::now();
      if (!write_all(line.data(), line.size(), f.to) || !read_exactly(f.from, answer)) {
        std::fprintf(stderr, "latency: %s stopped answering after %d lines\n", f.program, i);
        return 2;
      }
      f.micros.push_back(std::chrono::duration<double, std::micro>(
                             std::chrono::steady_clock::now() - start_time)
                             .count());
    }
  }
  for (filter_process& f : filters) {
    close(f.to);
    int status = 0;
    waitpid(f.pid, &status, 0);
    close(f.from);
  }
  for (const filter_process& f : filters) report(f, lines, filters.size() > 1);
  return 0;
}
