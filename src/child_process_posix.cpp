// The command on POSIX systems: posix_spawnp with both output streams on
// one pipe, waited for with waitpid.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "pipe_size_posix.h"

extern char** environ;

namespace {

// Moves a new descriptor above the standard streams, close-on-exec: with
// one of those closed, pipe() could hand out 1 or 2, which the dup2 onto
// it would then leave closed in the command.
int above_standard_streams(int fd) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// The terminal sends Ctrl+C's SIGINT (and SIGQUIT) to the whole foreground
// process group. This program must outlive the command to pass on what it
// printed and say how it ended, so it ignores them; the command gets back
// whatever it would have had without this program in between.
sigset_t ignore_interrupts() {
  sigset_t restore;
  sigemptyset(&restore);
  for (const int sig : {SIGINT, SIGQUIT}) {
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(sig, &ignore, &before);
    if (before.sa_handler != SIG_IGN) sigaddset(&restore, sig);
  }
  // A SIGCHLD ignored by whoever started this program would reap the
  // command before waitpid could see its status.
  signal(SIGCHLD, SIG_DFL);
  return restore;
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGKILL: return "SIGKILL";
    case SIGUSR1: return "SIGUSR1";
    case SIGSEGV: return "SIGSEGV";
    case SIGUSR2: return "SIGUSR2";
    case SIGPIPE: return "SIGPIPE";
    case SIGALRM: return "SIGALRM";
    case SIGTERM: return "SIGTERM";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    default: return nullptr;
  }
}

std::string how_it_ended(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return "";
    return "exited with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    std::string words = "was killed by signal " + std::to_string(sig);
    if (const char* name = signal_name(sig)) words += std::string(" (") + name + ")";
    return words;
  }
  return "ended with wait status " + std::to_string(status);
}

}  // namespace

child_process::~child_process() {
  if (output_ >= 0) close(output_);
}

bool child_process::start(int argc, char* argv[]) {
  program_ = argv[1];
  command_ = program_;
  for (int i = 2; i < argc; ++i) command_ += std::string(" ") + argv[i];

  int ends[2];
  if (pipe(ends) != 0) {
    start_error_ = errno;
    return false;
  }
  output_ = above_standard_streams(ends[0]);
  const int input_end = above_standard_streams(ends[1]);
  if (output_ < 0 || input_end < 0) {
    start_error_ = errno;
    if (input_end >= 0) close(input_end);
    return false;
  }
  grow_pipe(input_end);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_end, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, input_end, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const sigset_t restore = ignore_interrupts();
  posix_spawnattr_setsigdefault(&attributes, &restore);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  start_error_ = posix_spawnp(&pid_, argv[1], &actions, &attributes, argv + 1, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Only the command holds the pipe's input end now: the output ends when
  // the command (and whatever it started) is done with it.
  close(input_end);
  return start_error_ == 0;
}

io_result child_process::read(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(output_, buffer, capacity);
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return {0, errno};
  }
}

std::string child_process::wait() {
  close(output_);
  output_ = -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return std::string("could not be waited for: ") + strerror(errno);
  }
  return how_it_ended(status);
}
