// The floor that vsdiag is measured against: a plain read/write copy from
// standard input to standard output with the same buffer as vsdiag's, in
// pipes grown to the same size, doing nothing else.
//   copy_loop
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <memory>

#include "filter.h"

namespace {

// As vsdiag does for its standard streams on POSIX systems.
void grow_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int wanted = 1 << 20;
  const int now = fcntl(fd, F_GETPIPE_SZ);
  if (now >= 0 && now < wanted) fcntl(fd, F_SETPIPE_SZ, wanted);
#else
  (void)fd;
#endif
}

bool write_all(const char* p, std::size_t left) {
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  grow_pipe(STDIN_FILENO);
  grow_pipe(STDOUT_FILENO);
  const filter_sizes sizes;
  const std::size_t size = sizes.bound + sizes.read_size;
  const std::unique_ptr<char[]> buffer(new char[size]);
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer.get(), size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 2;
    if (n == 0) return 0;
    if (!write_all(buffer.get(), static_cast<std::size_t>(n))) return 2;
  }
}
