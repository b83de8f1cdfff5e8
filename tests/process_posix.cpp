#include "process_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void set_nonblocking(int fd) {
  check(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0, "fcntl");
}

// Sets descriptor `target` of the child as `setup` says; `end` is the
// child's end of the pipe when there is one.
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

int start(const child_options& o, int* in, int* out, int* err) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  check(pipe(in_pipe) == 0 && pipe(out_pipe) == 0 && pipe(err_pipe) == 0, "pipe");
  std::vector<std::string> argv_strings = {VSDIAG_EXE};
  argv_strings.insert(argv_strings.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    signal(SIGPIPE, o.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    place(o.in, in_pipe[0], o.in_path, O_RDONLY, 0);
    place(o.out, out_pipe[1], o.out_path, O_WRONLY, 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      if (fd > 2) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (o.nonblocking) {
    // Both ends share the flag: the child sees non-blocking streams too.
    set_nonblocking(in_pipe[1]);
    set_nonblocking(out_pipe[0]);
  }
  *in = in_pipe[1];
  *out = out_pipe[0];
  *err = err_pipe[0];
  return pid;
}

child_outcome wait_for(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) check(errno == EINTR, "waitpid");
  child_outcome outcome;
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// Feeds the input and drains both outputs at once, so that neither side
// ever waits on a full pipe.
void exchange(int in, int out, int err, const std::string& input, child_outcome* outcome) {
  std::size_t sent = 0;
  if (input.empty() && in >= 0) {
    close(in);
    in = -1;
  }
  char buffer[65536];
  while (in >= 0 || out >= 0 || err >= 0) {
    pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      check(errno == EINTR, "poll");
      continue;
    }
    if (in >= 0 && fds[0].revents) {
      const ssize_t n = write(in, input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) {
        close(in);
        in = -1;
      }
    }
    int* readers[2] = {&out, &err};
    std::string* sinks[2] = {&outcome->out, &outcome->err};
    for (int i = 0; i < 2; ++i) {
      if (*readers[i] < 0 || !fds[i + 1].revents) continue;
      const ssize_t n = read(*readers[i], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(*readers[i]);
        *readers[i] = -1;
      }
    }
  }
}

}  // namespace

child_outcome run_vsdiag(const std::string& input, const child_options& options) {
  // Writing to a child that has gone must fail, not end the test.
  signal(SIGPIPE, SIG_IGN);
  int in, out, err;
  const int pid = start(options, &in, &out, &err);
  child_outcome collected;
  exchange(in, out, err, input, &collected);
  child_outcome outcome = wait_for(pid);
  outcome.out = std::move(collected.out);
  outcome.err = std::move(collected.err);
  return outcome;
}

live_child::live_child(const child_options& options) {
  signal(SIGPIPE, SIG_IGN);
  pid_ = start(options, &in_, &out_, &err_);
}

live_child::~live_child() {
  for (int fd : {in_, out_, err_})
    if (fd >= 0) close(fd);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_for(pid_);
  }
}

void live_child::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(in_, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    check(n > 0, "write to child");
    sent += static_cast<std::size_t>(n);
  }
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

child_outcome live_child::finish() {
  close(in_);
  in_ = -1;
  child_outcome collected;
  exchange(-1, out_, err_, "", &collected);
  out_ = err_ = -1;
  child_outcome outcome = wait_for(pid_);
  pid_ = -1;
  outcome.out = std::move(collected.out);
  outcome.err = std::move(collected.err);
  return outcome;
}
