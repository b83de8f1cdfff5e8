#include "process_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Sets descriptor `target` of the child as `setup` says; `end` is the
// child's end of the pipe, or the test's descriptor, when there is one.
void place(stream_setup setup, int end, const std::string& path, int flags, int target) {
  if (setup == stream_setup::closed) {
    close(target);
  } else if (setup == stream_setup::path) {
    const int fd = open(path.c_str(), flags);
    if (fd < 0) _exit(126);
    dup2(fd, target);
    close(fd);
  } else {
    dup2(end, target);
  }
}

// Fills the pipe at `fd` to its capacity, 1 MiB where the system allows,
// so that the child's own growing of it changes nothing.
void fill_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string fill(4096, full_output_fill);
  std::size_t room = fill.size();
  while (room > 0) {
    const ssize_t n = write(fd, fill.data(), room);
    if (n < 0 && errno == EAGAIN) room /= 2;  // what is left is less than a piece
    else check(n > 0, "fill the output");
  }
  fcntl(fd, F_SETFL, flags);
}

int start(const child_options& o, int* in, int* out, int* err) {
  // Writing to a child that has gone must fail, not end the test.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  check(pipe(in_pipe) == 0 && pipe(out_pipe) == 0 && pipe(err_pipe) == 0, "pipe");
  if (o.full_output) fill_pipe(out_pipe[1]);
  std::vector<std::string> argv_strings = {o.program.empty() ? VSDIAG_EXE : o.program};
  argv_strings.insert(argv_strings.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    signal(SIGPIPE, o.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int sig : o.blocked) sigaddset(&blocked, sig);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    for (const int sig : o.ignored) signal(sig, SIG_IGN);
    if (o.own_session) setsid();
    place(o.in, o.in == stream_setup::descriptor ? o.in_fd : in_pipe[0], o.in_path, O_RDONLY, 0);
    place(o.out, out_pipe[1], o.out_path, O_WRONLY, 1);
    dup2(err_pipe[1], 2);
    if (o.fd3 >= 0 && o.fd3 != 3) {
      dup2(o.fd3, 3);
      close(o.fd3);
    }
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      if (fd > 3 || (fd == 3 && o.fd3 < 0)) close(fd);
    if (o.nonblocking)
      for (int fd : {0, 1}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  *in = in_pipe[1];
  *out = out_pipe[0];
  *err = err_pipe[0];
  return pid;
}

child_outcome wait_for(int pid) {
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) check(errno == EINTR, "wait4");
  child_outcome outcome;
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.max_rss_kib = usage.ru_maxrss;
  return outcome;
}

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Feeds the input and drains both outputs at once, so that neither side
// ever waits on a full pipe.
void exchange(int in, int out, int err, const std::function<std::string_view()>& next_input,
              const std::function<void(std::string_view)>& on_output, std::string* err_text) {
  std::string_view pending;
  if (in >= 0) {
    // A blocking write of a large piece could wait for vsdiag, which waits
    // for us to read: write only what the pipe takes.
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
    pending = next_input();
  }
  if (pending.empty()) close_fd(&in);
  std::vector<char> buffer(1 << 16);
  while (in >= 0 || out >= 0 || err >= 0) {
    pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      check(errno == EINTR, "poll");
      continue;
    }
    if (in >= 0 && fds[0].revents) {
      const ssize_t n = write(in, pending.data(), pending.size());
      if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
      if (pending.empty()) pending = next_input();
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) close_fd(&in);
    }
    int* readers[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
      if (*readers[i] < 0 || !fds[i + 1].revents) continue;
      const ssize_t n = read(*readers[i], buffer.data(), buffer.size());
      if (n > 0) {
        const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
        if (i == 0) on_output(got); else err_text->append(got);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close_fd(readers[i]);
      }
    }
  }
}

}  // namespace

child_outcome run_vsdiag_streaming(const std::function<std::string_view()>& next_input,
                                   const std::function<void(std::string_view)>& on_output,
                                   const child_options& options) {
  int in, out, err;
  const int pid = start(options, &in, &out, &err);
  std::string err_text;
  exchange(in, out, err, next_input, on_output, &err_text);
  child_outcome outcome = wait_for(pid);
  outcome.err = std::move(err_text);
  return outcome;
}

child_outcome run_vsdiag(const std::string& input, const child_options& options) {
  bool sent = false;
  std::string out;
  child_outcome outcome = run_vsdiag_streaming(
      [&]() -> std::string_view {
        if (sent) return {};
        sent = true;
        return input;
      },
      [&](std::string_view got) { out.append(got); }, options);
  outcome.out = std::move(out);
  return outcome;
}

live_child::live_child(const child_options& options) {
  pid_ = start(options, &in_, &out_, &err_);
}

live_child::~live_child() {
  close_fd(&in_);
  close_fd(&out_);
  close_fd(&err_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_for(pid_);
  }
}

bool live_child::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(in_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) return false;
    check(n > 0, "write to child");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string live_child::receive(std::size_t count) {
  std::string got;
  char buffer[4096];
  while (got.size() < count) {
    const ssize_t n = read(out_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void live_child::close_input() { close_fd(&in_); }

void live_child::close_output() { close_fd(&out_); }

child_outcome live_child::finish() {
  close_fd(&in_);
  std::string out;
  std::string err_text;
  exchange(-1, out_, err_, [] { return std::string_view(); },
           [&](std::string_view got) { out.append(got); }, &err_text);
  out_ = err_ = -1;
  child_outcome outcome = wait_for(pid_);
  pid_ = -1;
  outcome.out = std::move(out);
  outcome.err = std::move(err_text);
  return outcome;
}
