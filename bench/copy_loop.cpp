// The floor that vsdiag is measured against: a plain read/write copy from
// standard input to standard output with the same buffer as vsdiag's, in
// pipes grown to the same size, doing nothing else.
//   copy_loop
#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <memory>

#include "filter.h"
#include "pipe_size_posix.h"
#include "write_all_posix.h"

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
