// Measures how long a line takes to come out of the filter: a producer
// writes one line, waits until its rewritten text has been read back, and
// only then writes the next. Prints the median and 99th percentile.
//   latency PROGRAM [LINES]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_exactly(int fd, std::size_t count) {
  char buffer[4096];
  while (count > 0) {
    const ssize_t n = read(fd, buffer, std::min(count, sizeof buffer));
    if (n <= 0) return false;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: latency PROGRAM [LINES]\n");
    return 2;
  }
  const int lines = argc > 2 ? std::atoi(argv[2]) : 2000;
  signal(SIGPIPE, SIG_IGN);
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    // LINES is this program's argument, not the measured one's.
    char* const program[] = {argv[1], nullptr};
    execv(program[0], program);
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);

  std::vector<double> micros;
  for (int i = 0; i < lines; ++i) {
    const bool diagnostic = i % 3 == 0;
    const std::string n = std::to_string(i + 1);
    const std::string line = diagnostic ? "src/a.c:" + n + ":7: warning: unused variable\n"
                                        : "[ 12%] Building CXX object src/a" + n + ".cpp.o\n";
    // ":N:7" becomes "(N) ", so the answer is as long as the line.
    const std::size_t answer = line.size();
    const auto start = std::chrono::steady_clock::now();
    if (!write_all(to_child[1], line) || !read_exactly(from_child[0], answer)) {
      std::fprintf(stderr, "latency: the filter stopped answering after %d lines\n", i);
      return 2;
    }
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  close(to_child[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
  std::printf("latency over %d lines: median %.1f us, p99 %.1f us, max %.1f us\n", lines, at(0.5),
              at(0.99), micros.back());
  return 0;
}
