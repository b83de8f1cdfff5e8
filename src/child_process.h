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
#include <sys/types.h>
#endif

/// One command, run once, whose output is read through one pipe.
class child_process {
 public:
  child_process() = default;
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  ~child_process();

  /// Starts the command that follows argv[0], this program's name or its
  /// last option: argv[1] on with the arguments unchanged on POSIX, the
  /// rest of the command line as typed on Windows. Standard input is
  /// shared; Ctrl+C is left to the command from here on. False when it
  /// could not be started.
  bool start(int argc, char* argv[]);
  /// The system's error code when start() failed.
  int start_error() const { return start_error_; }
  /// The program's name as given, for messages.
  const std::string& program() const { return program_; }
  /// The whole command as given: the arguments joined by blanks on POSIX,
  /// the command line as typed on Windows.
  const std::string& command() const { return command_; }

  /// Reads the command's joined output as filter_io::read does.
  io_result read(char* buffer, std::size_t capacity);
  /// Closes the output's read end, waits for the command to end, and says
  /// how it ended ("exited with status 2"): empty when its status was 0.
  std::string wait();

 private:
  std::string program_;
  std::string command_;
  int start_error_ = 0;
#ifdef _WIN32
  HANDLE output_ = nullptr;
  HANDLE process_ = nullptr;
#else
  int output_ = -1;
  pid_t pid_ = -1;
#endif
};

#endif  // VSDIAG_CHILD_PROCESS_H_
