// The command that vsdiag-run filters, started with its standard output
// and standard error joined into one pipe; one implementation per platform.
#ifndef VSDIAG_CHILD_PROCESS_H_
#define VSDIAG_CHILD_PROCESS_H_

#include <cstddef>
#include <string>

#include "filter.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>
#endif

/// One command, run once, whose output is read through one pipe.
class child_process {
 public:
  child_process() = default;
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  /// Puts back what the signals did when this program started (POSIX):
  /// until then a cancel is passed on or absorbed, so that it cannot end
  /// this program before its added line is out.
  ~child_process();

  /// Starts the command that follows argv[0], this program's name or its
  /// last option: argv[1] on with the arguments unchanged on POSIX, the
  /// rest of the command line as typed on Windows. Standard input is
  /// shared. From here on the signals that cancel a build are passed on to
  /// the command (POSIX), and its process tree ends with this program
  /// (Windows). False when it could not be started.
  bool start(int argc, char* argv[]);
  /// The system's error code when start() failed.
  int start_error() const { return start_error_; }
  /// The program's name as given, for messages.
  const std::string& program() const { return program_; }
  /// The whole command as given: the arguments joined by blanks on POSIX,
  /// the command line as typed on Windows.
  const std::string& command() const { return command_; }

  /// Reads the command's joined output as filter_io::read does. The output
  /// also ends early once the command has ended, with what it holds passed
  /// on: at once on a cancelling signal (POSIX) or a Ctrl+C or Ctrl+Break
  /// (Windows) that comes after its end, or on POSIX a while after its end
  /// when such a signal came before it.
  io_result read(char* buffer, std::size_t capacity);
  /// Closes the output's read end, waits for the command to end, and says
  /// how it ended ("exited with status 2"), and that its output was still
  /// open when a signal ended the reading: empty when its status was 0 and
  /// the output ended.
  std::string wait();
  /// Once the output is written: when a cancel came while the command's
  /// output was read, ends this program as that cancel ends a program
  /// (POSIX: by the first cancelling signal, raised again; Windows: with
  /// the status of a program ended by Ctrl+C), else returns.
  void end_if_cancelled();
  /// Ends the command and what it started, where this program can reach
  /// them: its output goes nowhere any more.
  void end_command();

 private:
  std::string program_;
  std::string command_;
  int start_error_ = 0;
#ifdef _WIN32
  HANDLE output_ = nullptr;
  HANDLE process_ = nullptr;
  HANDLE job_ = nullptr;  // holds the command's process tree
  const char* cancelled_by_ = nullptr;  // the first Ctrl+C or Ctrl+Break while the output was read
#else
  // Installs the handlers that pass signals on and watch for the end.
  void catch_signals();
  // Puts back what the caught signals did before.
  void restore_signals();
  // Whether the command has ended, reaping it if it just has.
  bool reap();
  // Waits for a handler's wake-up, output to read, or the timeout (-1: none).
  void await_wake(long timeout_ms);
  // Does as a shell's job does when the terminal stopped the command.
  void follow_stop();
  // Once the command has ended after a cancel: whether nothing that got it
  // and can still end of it holds the output.
  bool holders_left_alone();

  int output_ = -1;
  pid_t pid_ = -1;
  int terminal_ = -1;           // the controlling terminal, for a command in a group of its own
  bool terminal_given_ = false;  // the command's group holds the terminal's foreground
  int stopped_by_ = 0;          // the signal that stopped the command, not yet followed
  bool woken_ = false;  // a handler ran since the last look
  bool ended_ = false;  // reaped, or could not be waited for
  bool own_group_ = false;  // the command runs in a process group of its own
  bool waited_ = false;     // wait() has been called
  int status_ = 0;
  int wait_error_ = 0;
  long ended_at_ms_ = 0;
  int stay_looks_ = 0;  // looks in a row that found the output's holders staying
  int interrupted_by_ = 0;  // the cancel after which the reading ended, the output still open
  int cancelled_by_ = 0;    // the first cancel while the output was read
  struct caught_signal {
    int sig;
    struct sigaction found;  // put back in the command before it starts
  };
  caught_signal caught_[8] = {};
  int caught_count_ = 0;
#endif
};

/// What the added line says of a cancelled run: the cancel `what`
/// ("signal 2 (SIGINT)", "Ctrl+C"), how the command ended, `how` as wait()
/// says it (empty for status 0), and whether its output was still open,
/// held by a process that the cancel did not end, when the reading ended.
inline std::string cancelled_line(const std::string& what, const std::string& how, bool still_open) {
  return "was cancelled by " + what + ": it " + (how.empty() ? "exited with status 0" : how) +
         (still_open ? ", its output still open" : "");
}

#endif  // VSDIAG_CHILD_PROCESS_H_
