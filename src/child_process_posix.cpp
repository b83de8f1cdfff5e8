// The command on POSIX systems: fork and exec with both output streams on
// one pipe. The signals that end a build are passed on to it, and its end
// is watched beside the reads, through a pipe that the signal handlers
// write to.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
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

// Where no /proc shows who holds the output: how long it may stay open
// once the command has ended after a cancel, counted from that end and
// never shortened by a later signal.
constexpr long straggler_ms = 2000;

// What the handlers share with the program; there is one command per
// process. command_target is 0 unless the command runs and has not been
// reaped, or, for a group of its own, while that group may still have
// processes: a process group's ID is not reused while the group lives.
volatile sig_atomic_t command_target = 0;  // the command's ID, negated for its group
volatile sig_atomic_t continue_target = 0;  // the group a cancel continues (negated), or 0
volatile sig_atomic_t from_processes_only = 0;  // the terminal's own signals reach it directly
volatile sig_atomic_t counting = 0;       // the command's output is still being read
volatile sig_atomic_t first_cancel = 0;   // the first cancelling signal while it was
volatile sig_atomic_t continued = 0;      // a SIGCONT came since this program last stopped itself
volatile sig_atomic_t group_cancelled = 0;  // a cancel reached the command's whole group
int wake_fds[2] = {-1, -1};  // written to by every handler; read beside the output

void wake() {
  const char byte = 0;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t n = write(wake_fds[1], &byte, 1);
}

void on_cancel(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  const bool sent_by_a_process = info->si_code == SI_USER || info->si_code == SI_QUEUE;
  if (command_target != 0 && (!from_processes_only || sent_by_a_process)) kill(command_target, sig);
  if (!from_processes_only || !sent_by_a_process) group_cancelled = 1;
  // A stopped process would hold the signal pending until someone
  // continued it; after Ctrl+Z the whole group is stopped, make's recipes
  // too, and make would wait for ever on the ones it passed the signal to.
  if (continue_target != 0) kill(continue_target, SIGCONT);
  if (first_cancel == 0 && counting) first_cancel = sig;
  wake();
  errno = saved;
}

void on_child(int) {
  const int saved = errno;
  wake();
  errno = saved;
}

void on_continue(int) {
  const int saved = errno;
  continued = 1;
  wake();
  errno = saved;
}

// This program is about to die of SIGPIPE, its reader gone: what it ran
// in a group of its own is ended first, as make's recipes would otherwise
// run on unseen (the death signal reaches the command alone).
void on_broken_pipe(int) {
  if (command_target != 0) {
    kill(command_target, SIGTERM);
    kill(command_target, SIGCONT);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &fallback, nullptr);
  raise(SIGPIPE);  // held until the handler returns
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


// How often the holders of the output are looked at again while a
// process that got the cancel may still be writing its last lines.
constexpr int look_again_ms = 20;
// A shell blocks its signals for a moment around each fork, so a holder
// counts as blocking the cancel only when it is seen to on this many looks
// in a row.
constexpr int looks_to_stay = 5;

// The start of a small file of /proc, or empty.
std::string small_file(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while (text.size() < 16384 && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// Whether one of the descriptors in `fd_dir` is `pipe_name`.
bool holds(const std::string& fd_dir, const std::string& pipe_name) {
  DIR* dir = opendir(fd_dir.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  char target[64];
  while (const dirent* e = readdir(dir)) {
    const ssize_t n = readlink((fd_dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && pipe_name.compare(0, std::string::npos, target, static_cast<std::size_t>(n)) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Whether the status text of /proc shows `sig` blocked or ignored.
bool blocks_or_ignores(const std::string& status, int sig) {
  for (const char* field : {"\nSigBlk:", "\nSigIgn:"}) {
    const std::size_t at = status.find(field);
    if (at == std::string::npos) continue;
    const unsigned long long set = strtoull(status.c_str() + at + strlen(field), nullptr, 16);
    if ((set >> (sig - 1)) & 1) return true;
  }
  return false;
}

// Once the command has ended after cancel `sig`, whether what still holds
// its output will stay: no process of `group` (which got the cancel, or
// the terminal's) that holds the pipe's input end can still be ending of
// it or writing its last lines; each is stopped, or blocks or ignores the
// signal. Processes of other groups got no cancel, and are not waited for.
// -1 where /proc cannot tell.
int holders_stay(int output, pid_t group, int sig) {
  struct stat pipe_stat {};
  if (fstat(output, &pipe_stat) != 0 || access("/proc/self/fd", R_OK) != 0) return -1;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  const std::string pipe_name = "pipe:[" + std::to_string(pipe_stat.st_ino) + "]";
  const pid_t self = getpid();
  bool stay = true;
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    const std::string stat = small_file(dir + "/stat");
    const std::size_t paren = stat.rfind(')');
    char state = 0;
    long parent = 0, process_group = 0;
    if (paren == std::string::npos ||
        sscanf(stat.c_str() + paren + 1, " %c %ld %ld", &state, &parent, &process_group) != 3)
      continue;
    if (process_group != group || state == 'Z' || state == 'X' || state == 'T' || state == 't') continue;
    if (!holds(dir + "/fd", pipe_name)) continue;
    if (!blocks_or_ignores("\n" + small_file(dir + "/status"), sig)) {
      stay = false;
      break;
    }
  }
  closedir(proc);
  return stay ? 1 : 0;
}

}  // namespace

child_process::~child_process() {
  // The handlers stay to the end: a cancel that comes once the added line
  // is out must not change how this program ends. Left without its end
  // read (a write failed), the command is not left running unseen.
  if (pid_ > 0 && !waited_ && command_target != 0) {
    kill(command_target, SIGTERM);
    kill(command_target, SIGCONT);
  }
  command_target = continue_target = 0;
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
  own_group_ = own_group;
  first_cancel = 0;
  group_cancelled = 0;
  counting = 1;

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
  // In the terminal's foreground the command's group is this program's.
  if (pid_ > 0) continue_target = own_group ? -pid_ : -getpgrp();
  start_error_ = pid_ < 0 ? errno : 0;
  if (pid_ < 0) {
    restore_signals();
    counting = 0;
  }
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
  // To tell bg from a stop the system did not make.
  struct sigaction go_on = child;
  go_on.sa_handler = on_continue;
  sigaction(SIGCONT, &go_on, &caught_[caught_count_].found);
  caught_[caught_count_++].sig = SIGCONT;
  // Where SIGPIPE was ignored, the write fails instead, and the destructor
  // ends the command.
  struct sigaction broken {}, found {};
  broken.sa_handler = on_broken_pipe;
  sigfillset(&broken.sa_mask);
  sigaction(SIGPIPE, nullptr, &found);
  if (found.sa_handler != SIG_IGN) {
    sigaction(SIGPIPE, &broken, &caught_[caught_count_].found);
    caught_[caught_count_++].sig = SIGPIPE;
  }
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
    // A group of its own lives on while its processes do; the command's
    // own ID may be reused at once.
    if (!own_group_) command_target = continue_target = 0;
  }
  // Holding the terminal, the command's group alone got its Ctrl+C or
  // Ctrl+\: what ended it cancelled the build.
  if (ended_ && terminal_given_ && WIFSIGNALED(status_) && first_cancel == 0 && counting &&
      (WTERMSIG(status_) == SIGINT || WTERMSIG(status_) == SIGQUIT))
    first_cancel = WTERMSIG(status_);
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
  continued = 0;
  if (sig == SIGTSTP || !in_foreground(terminal_, getpgrp())) kill(getpid(), sig);
  if (in_foreground(terminal_, getpgrp())) {
    give_terminal(terminal_, pid_);
    terminal_given_ = true;
    kill(-pid_, SIGCONT);
  } else if (sig == SIGTSTP || continued) {
    // bg: on in the background, as a shell's job goes on, until it needs
    // the terminal again and is stopped again, and this program with it.
    kill(-pid_, SIGCONT);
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

namespace {

// read(2) past EINTR, the error EAGAIN when there is nothing yet.
io_result read_output(int fd, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, capacity);
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return {0, errno == EWOULDBLOCK ? EAGAIN : errno};
  }
}

}  // namespace

bool child_process::holders_left_alone() {
  if (own_group_ && command_target != 0 && kill(-pid_, 0) != 0 && errno == ESRCH)
    command_target = continue_target = 0;  // the group is gone, and its ID free
  if (own_group_ && command_target == 0) return true;
  // In the terminal's foreground, a signal sent to this program alone went
  // to the command alone: the rest of its group, which is this program's,
  // got none, and is given a while.
  if (!group_cancelled) return now_ms() - ended_at_ms_ >= straggler_ms;
  const int stay = holders_stay(output_, own_group_ ? pid_ : getpgrp(), first_cancel);
  if (stay < 0) return now_ms() - ended_at_ms_ >= straggler_ms;
  stay_looks_ = stay == 1 ? stay_looks_ + 1 : 0;
  return stay_looks_ >= looks_to_stay;
}

io_result child_process::read(char* buffer, std::size_t capacity) {
  for (;;) {
    const io_result r = read_output(output_, buffer, capacity);
    if (r.error != EAGAIN) return r;
    // Nothing to read yet. Only a handler's wake-up can tell of the
    // command's end, and reaping it lets held signals in: the output is
    // read again before anything is decided, so that what came meanwhile
    // is not lost.
    if (woken_) {
      woken_ = false;
      reap();
      continue;
    }
    int timeout_ms = -1;
    // The command has ended after a cancel and something still holds its
    // output. What got the cancel is given the time it takes to end; only
    // once nothing that can still end holds the output, the reading ends,
    // with what arrived until then.
    if (ended_ && wait_error_ == 0 && first_cancel != 0) {
      if (holders_left_alone()) {
        const io_result last = read_output(output_, buffer, capacity);
        if (last.error != EAGAIN) return last;
        interrupted_by_ = first_cancel;
        return {0, 0};
      }
      timeout_ms = group_cancelled ? look_again_ms : static_cast<int>(std::max(1L, ended_at_ms_ + straggler_ms - now_ms()));
    } else if (ended_ && own_group_ && command_target != 0 && kill(-pid_, 0) != 0 && errno == ESRCH) {
      command_target = continue_target = 0;
    }
    await_wake(timeout_ms);
  }
}

std::string child_process::wait() {
  close_fd(&output_);
  while (!reap()) await_wake(-1);  // each wake-up may be its end
  waited_ = true;
  // From here on a cancel changes nothing: the build is over.
  counting = 0;
  cancelled_by_ = first_cancel;
  std::string how = wait_error_ != 0 ? std::string("could not be waited for: ") + strerror(wait_error_)
                                     : how_it_ended(status_);
  if (cancelled_by_ == 0) return how;
  return cancelled_line(signal_words(cancelled_by_), how, interrupted_by_ != 0);
}

void child_process::end_command() {
  if (command_target == 0) return;
  kill(command_target, SIGTERM);
  kill(command_target, SIGCONT);
}

void child_process::end_if_cancelled() {
  if (cancelled_by_ == 0) return;
  // As the signal would have ended this program, and as timeout(1) ends
  // by its command's signal: with no core file for SIGQUIT.
  if (cancelled_by_ == SIGQUIT) {
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(cancelled_by_, &plain, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, cancelled_by_);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  raise(cancelled_by_);
}
