// Writing a whole buffer to standard output, for the benchmark's programs.
#ifndef VSDIAG_BENCH_WRITE_ALL_POSIX_H_
#define VSDIAG_BENCH_WRITE_ALL_POSIX_H_

#include <errno.h>
#include <unistd.h>

#include <cstddef>

/// Writes the `left` bytes at `p` to standard output, finishing partial
/// writes and retrying interrupted ones. False when a write fails.
inline bool write_all(const char* p, std::size_t left) {
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

#endif  // VSDIAG_BENCH_WRITE_ALL_POSIX_H_
