// Writing a whole buffer to a descriptor, for the benchmark's programs,
// with the product's one loop that finishes a write.
#ifndef VSDIAG_BENCH_WRITE_ALL_POSIX_H_
#define VSDIAG_BENCH_WRITE_ALL_POSIX_H_

#include <errno.h>
#include <unistd.h>

#include <cstddef>

#include "filter.h"

/// Writes the `size` bytes at `p` to `fd` (standard output unless named),
/// finishing partial writes and retrying interrupted ones. False when a
/// write fails.
inline bool write_all(const char* p, std::size_t size, int fd = STDOUT_FILENO) {
  const auto write_some = [fd](const char* q, std::size_t n) -> io_result {
    for (;;) {
      const ssize_t k = write(fd, q, n);
      if (k > 0) return {static_cast<std::size_t>(k), 0};
      if (k < 0 && errno == EINTR) continue;
      return {0, k < 0 ? errno : EIO};
    }
  };
  return write_whole(write_some, p, size).error == 0;
}

#endif  // VSDIAG_BENCH_WRITE_ALL_POSIX_H_
