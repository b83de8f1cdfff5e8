// The pipe size that vsdiag asks for on POSIX systems; the benchmark's
// copy loop asks for the same, so that both are measured in equal pipes.
#ifndef VSDIAG_PIPE_SIZE_POSIX_H_
#define VSDIAG_PIPE_SIZE_POSIX_H_

#include <fcntl.h>

/// Grows the pipe at `fd` to 1 MiB where the system allows it. A larger
/// pipe lets a fast build hand over more per read and write, which cuts the
/// system time on big logs by about a third. Only ever grows: the pipe is
/// shared with the build and the reader. Fails harmlessly on anything else.
inline void grow_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int wanted = 1 << 20;
  const int now = fcntl(fd, F_GETPIPE_SZ);
  if (now >= 0 && now < wanted) fcntl(fd, F_SETPIPE_SZ, wanted);
#else
  (void)fd;
#endif
}

#endif  // VSDIAG_PIPE_SIZE_POSIX_H_
