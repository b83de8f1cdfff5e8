// Standard streams on POSIX systems, through read(2), write(2) and poll(2).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "pipe_size_posix.h"
#include "system_io.h"

namespace {

// Waits until `fd` is ready after it said EAGAIN: a non-blocking stream
// that has nothing yet is neither at its end nor broken.
void wait_until_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

bool is_transient(int error) {
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

// Writes some of the bytes to `fd`, through interruptions and moments
// when a non-blocking pipe is full.
io_result write_some(int fd, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) return {static_cast<std::size_t>(n), 0};
    if (n == 0) return {0, EIO};  // no byte taken and no reason given: no use going on
    if (!is_transient(errno)) return {0, errno};
    if (errno != EINTR) wait_until_ready(fd, POLLOUT);
  }
}

class posix_io : public filter_io {
 public:
  posix_io() {
    grow_pipe(STDIN_FILENO);
    grow_pipe(STDOUT_FILENO);
  }

  io_result read(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
      if (n >= 0) return {static_cast<std::size_t>(n), 0};
      if (!is_transient(errno)) return {0, errno};
      if (errno != EINTR) wait_until_ready(STDIN_FILENO, POLLIN);
    }
  }

  io_result write(const char* data, std::size_t size) override { return write_some(STDOUT_FILENO, data, size); }

  void complain(std::string_view message) override {
    std::string line(message);
    line.push_back('\n');
    // Finished as the output is: after a partial write, an interruption,
    // or a moment when a non-blocking pipe is full. A failure leaves
    // nowhere to say it.
    write_whole([](const char* p, std::size_t n) { return write_some(STDERR_FILENO, p, n); }, line.data(),
                line.size());
  }

  std::string describe(int error) override { return strerror(error); }
};

}  // namespace

filter_io& standard_io() {
  static posix_io io;
  return io;
}
