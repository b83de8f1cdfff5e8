// The command on POSIX systems: fork and exec with both output streams on
// one pipe. The signals that end a build are passed on to it, and its end
// is watched beside the reads, through a pipe that the signal handlers
// write to.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <string>

#include "child_process.h"
#include "pipe_size_posix.h"

extern char** environ;

#ifndef PATH_MAX
#define PATH_MAX 4096  // Linux's, where the system sets no limit
#endif

namespace {

// The signals that cancel a build: a terminal's Ctrl+C, Ctrl+\ and hangup,
// and what an IDE's cancel or a CI job's timeout sends.
constexpr int passed_on[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// How long the output may stay open once the command has ended after one
// of those signals: what got the same signal has ended long before, and
// what ignores it must not keep this program for ever.
constexpr long straggler_ms = 2000;

// What the handlers share with the program; there is one command per
// process. command_target is 0 unless the command runs and has not been
// reaped, so that no signal ever goes to a reused process ID.
volatile sig_atomic_t command_target = 0;  // the command's ID, negated for its group
volatile sig_atomic_t from_processes_only = 0;  // the terminal's own signals reach it directly
volatile sig_atomic_t signals_seen = 0;
volatile sig_atomic_t last_signal = 0;
int wake_fds[2] = {-1, -1};  // written to by every handler; read beside the output

void wake() {
  const char byte = 0;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t n = write(wake_fds[1], &byte, 1);
}

void on_cancel(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  const bool sent_by_a_process = info->si_code == SI_USER || info->si_code == SI_QUEUE;
  if (command_target != 0 && (!from_processes_only || sent_by_a_process)) {
    kill(command_target, sig);
    // A stopped command would hold the signal pending until someone
    // continued it.
    kill(command_target, SIGCONT);
  }
  last_signal = sig;
  signals_seen = signals_seen + 1;
  wake();
  errno = saved;
}

void on_child(int) {
  const int saved = errno;
  wake();
  errno = saved;
}

// Moves a new descriptor above the standard streams, close-on-exec: with
// one of those closed, pipe() could hand out 1 or 2, which the dup2 onto
// it would then leave closed in the command.
int above_standard_streams(int fd) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

bool make_pipe(int ends[2]) {
  int made[2];
  if (pipe(made) != 0) return false;
  ends[0] = above_standard_streams(made[0]);
  ends[1] = above_standard_streams(made[1]);
  return ends[0] >= 0 && ends[1] >= 0;
}

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

sigset_t caught_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : passed_on) sigaddset(&set, sig);
  sigaddset(&set, SIGCHLD);
  return set;
}

// This program's controlling terminal, or -1 when it has none.
int open_terminal() { return open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC); }

// Whether process group `group` is the terminal's foreground; in the
// foreground, the terminal's keys reach the command as they reach this
// program, and the command can read the terminal, as long as it stays in
// the same group.
bool in_foreground(int tty, pid_t group) { return tty >= 0 && tcgetpgrp(tty) == group; }

// Makes `group` the terminal's foreground; from the background too, where
// the system would stop this program for it.
void give_terminal(int tty, pid_t group) {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Whether glibc's execvp goes on to the next PATH entry after this error:
// the file is not there or cannot be run by us (remembered), or a network
// or odd file system answered strangely.
bool search_goes_on(int error) {
  switch (error) {
    case EACCES:
    case ENOENT:
    case ENOTDIR:
    case ESTALE:
    case ENODEV:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

// As execvp finds the program: a name with a slash as it is, else each PATH
// entry in turn, past an entry too long to be a path at all (PATH_MAX or
// more) and past the errors above; but a script with no #! line is an
// error, not a shell script, as posix_spawnp has it. Returns the error when
// nothing could be run: EACCES when a file was found that could not be run,
// else the last entry's.
int exec_program(const char* name, char* const argv[]) {
  if (*name == '\0') return ENOENT;
  if (strchr(name, '/') != nullptr) {
    execv(name, argv);
    return errno;
  }
#ifdef NAME_MAX
  if (strlen(name) > NAME_MAX) return ENAMETOOLONG;
#endif
  const char* path = getenv("PATH");
  if (path == nullptr) path = "/bin:/usr/bin";
  int error = ENOENT;
  bool found_one = false;  // a file there that cannot be run
  for (const char* entry = path;; ++entry) {
    const char* end = strchr(entry, ':');
    if (end == nullptr) end = entry + strlen(entry);
    const std::size_t length = static_cast<std::size_t>(end - entry);
    if (length < PATH_MAX) {
      std::string file(entry, length);
      file += file.empty() ? "" : "/";
      file += name;
      execv(file.c_str(), argv);
      error = errno;
      if (!search_goes_on(error)) return error;
      found_one = found_one || error == EACCES;
    }
    if (*end == '\0') return found_one ? EACCES : error;
    entry = end;
  }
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

std::string signal_words(int sig) {
  std::string words = "signal " + std::to_string(sig);
  if (const char* name = signal_name(sig)) words += std::string(" (") + name + ")";
  return words;
}

std::string how_it_ended(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return "";
    return "exited with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return "was killed by " + signal_words(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

}  // namespace

child_process::~child_process() {
  // Only now, with the added line out: a second cancel that came on the
  // heels of the first must not end this program before it says how the
  // command ended. The wake-up pipe goes after the handlers that write to it.
  restore_signals();
  close_fd(&terminal_);
  close_fd(&output_);
  close_fd(&wake_fds[0]);
  close_fd(&wake_fds[1]);
}

bool child_process::start(int argc, char* argv[]) {
  program_ = argv[1];
  command_ = program_;
  for (int i = 2; i < argc; ++i) command_ += std::string(" ") + argv[i];

  int ends[2] = {-1, -1};
  int exec_error[2] = {-1, -1};  // carries exec's errno; closed by a successful exec
  if (!make_pipe(ends) || !make_pipe(exec_error) || !make_pipe(wake_fds)) {
    start_error_ = errno;
    for (int* fd : {&ends[0], &ends[1], &exec_error[0], &exec_error[1]}) close_fd(fd);
    return false;
  }
  output_ = ends[0];
  grow_pipe(ends[1]);
  for (const int fd : {output_, wake_fds[0], wake_fds[1]}) fcntl(fd, F_SETFL, O_NONBLOCK);
  terminal_ = open_terminal();
  const bool own_group = !in_foreground(terminal_, getpgrp());
  // Only a command in a group of its own needs the terminal handed to it.
  if (!own_group) close_fd(&terminal_);
  from_processes_only = !own_group;

  // The handlers go in with the signals held, and only once the command's
  // ID is known are they let through; the child drops them before exec.
  const sigset_t caught = caught_signals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &caught, &before);
  catch_signals();
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The command starts as this program was started, as env and nice
    // start theirs: the same dispositions (SIGCHLD ignored stays ignored)
    // and the same mask.
    restore_signals();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (own_group) setpgid(0, 0);
#ifdef __linux__
    // Should this program be killed, the command must not run on unseen:
    // make passes SIGTERM on to the compilers it runs, where SIGKILL would
    // leave them running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
#else
    (void)parent;
#endif
    dup2(ends[1], STDOUT_FILENO);
    dup2(ends[1], STDERR_FILENO);
    const int error = exec_program(argv[1], argv + 1);
    [[maybe_unused]] const ssize_t n = write(exec_error[1], &error, sizeof error);
    _exit(127);
  }
  if (pid_ > 0 && own_group) setpgid(pid_, pid_);  // whichever of the two comes first
  if (pid_ > 0) command_target = own_group ? -pid_ : pid_;
  start_error_ = pid_ < 0 ? errno : 0;
  if (pid_ < 0) restore_signals();
  // The handlers must run whatever mask this program was given: with
  // SIGCHLD blocked (a launcher that waits with sigwait or signalfd and
  // does not reset the mask) the command's end would never be seen.
  sigset_t running = before;
  for (int i = 0; i < caught_count_; ++i) sigdelset(&running, caught_[i].sig);
  sigprocmask(SIG_SETMASK, &running, nullptr);
  // Only the command holds the pipe's input end now: the output ends when
  // the command (and whatever it started) is done with it.
  close_fd(&ends[1]);
  close_fd(&exec_error[1]);
  if (pid_ > 0) {
    int error = 0;
    ssize_t n;
    while ((n = ::read(exec_error[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n == sizeof error) {
      start_error_ = error;
      wait();  // reaps the child that could not exec
    }
  }
  close_fd(&exec_error[0]);
  return start_error_ == 0;
}

void child_process::catch_signals() {
  caught_count_ = 0;
  for (const int sig : passed_on) {
    struct sigaction forward {}, found {};
    forward.sa_sigaction = on_cancel;
    forward.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&forward.sa_mask);
    sigaction(sig, nullptr, &found);
    // What was ignored stays ignored, for the command too: a background
    // job of a shell without job control ignores Ctrl+C.
    if (found.sa_handler == SIG_IGN) continue;
    sigaction(sig, &forward, &caught_[caught_count_].found);
    caught_[caught_count_++].sig = sig;
  }
  // Also replaces a SIGCHLD ignored by whoever started this program, which
  // would reap the command before its status could be seen.
  struct sigaction child {};
  child.sa_handler = on_child;
  child.sa_flags = SA_RESTART;  // the command's stops too, to follow them
  sigfillset(&child.sa_mask);
  sigaction(SIGCHLD, &child, &caught_[caught_count_].found);
  caught_[caught_count_++].sig = SIGCHLD;
}

void child_process::restore_signals() {
  for (int i = 0; i < caught_count_; ++i) sigaction(caught_[i].sig, &caught_[i].found, nullptr);
  caught_count_ = 0;
}

bool child_process::reap() {
  if (ended_) return true;
  const sigset_t caught = caught_signals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &caught, &before);
  pid_t r;
  int status = 0;
  while ((r = waitpid(pid_, &status, WNOHANG | WUNTRACED)) < 0 && errno == EINTR) {
  }
  if (r > 0 && WIFSTOPPED(status)) {
    stopped_by_ = WSTOPSIG(status);
    r = 0;
  }
  if (r != 0) {
    status_ = status;
    wait_error_ = r < 0 ? errno : 0;
    ended_ = true;
    ended_at_ms_ = now_ms();
    signals_before_end_ = signals_seen;
    command_target = 0;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (stopped_by_ != 0) follow_stop();
  // The terminal goes back to this program's group, which its shell gave it to.
  if (ended_ && terminal_given_) give_terminal(terminal_, getpgrp());
  if (ended_) terminal_given_ = false;
  return ended_;
}

// The command, in a group of its own, stopped. When the terminal stopped
// it (it read or wrote the terminal from the background, or got Ctrl+Z
// while it held the terminal), this program does as a shell's job does: in
// the foreground it hands the terminal to the command's group and lets it
// go on, as users of fg expect; in the background it stops as the command
// did, so that the shell shows the job stopped, and carries on once
// continued. Any other stop (SIGSTOP) is left to whoever sent it.
void child_process::follow_stop() {
  const int sig = stopped_by_;
  stopped_by_ = 0;
  if (terminal_ < 0 || (sig != SIGTTIN && sig != SIGTTOU && sig != SIGTSTP)) return;
  if (terminal_given_) give_terminal(terminal_, getpgrp());
  terminal_given_ = false;
  // Returns once this program is continued, or at once in a group that no
  // shell watches, where the system does not stop it.
  if (sig == SIGTSTP || !in_foreground(terminal_, getpgrp())) kill(getpid(), sig);
  if (in_foreground(terminal_, getpgrp())) {
    give_terminal(terminal_, pid_);
    terminal_given_ = true;
    kill(-pid_, SIGCONT);
  } else if (sig == SIGTSTP) {
    kill(-pid_, SIGCONT);  // bg: on in the background, until it needs the terminal
  }
}

void child_process::await_wake(long timeout_ms) {
  pollfd fds[2] = {{wake_fds[0], POLLIN, 0}, {output_, POLLIN, 0}};
  // Without the output, only a handler's wake-up or the timeout ends it.
  if (poll(fds, output_ >= 0 ? 2 : 1, static_cast<int>(timeout_ms)) > 0 && fds[0].revents != 0) {
    woken_ = true;
    char drained[64];
    while (::read(wake_fds[0], drained, sizeof drained) > 0) {
    }
  }
}

io_result child_process::read(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(output_, buffer, capacity);
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, errno};
    // Nothing to read yet. Only a handler's wake-up can tell of the
    // command's end; once it has ended, may the output still be waited for?
    if (woken_) reap();
    woken_ = false;
    long timeout_ms = -1;
    if (ended_ && wait_error_ == 0) {
      if (signals_seen != signals_before_end_) {
        interrupted_by_ = last_signal;
        return {0, 0};
      }
      if (signals_before_end_ > 0) {
        timeout_ms = ended_at_ms_ + straggler_ms - now_ms();
        if (timeout_ms <= 0) return {0, 0};
      }
    }
    await_wake(timeout_ms);
  }
}

std::string child_process::wait() {
  close_fd(&output_);
  while (!reap()) await_wake(-1);  // each wake-up may be its end
  if (wait_error_ != 0) return std::string("could not be waited for: ") + strerror(wait_error_);
  const std::string how = how_it_ended(status_);
  return interrupted_by_ == 0 ? how : output_still_open(how, signal_words(interrupted_by_));
}
