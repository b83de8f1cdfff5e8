// Runs the built vsdiag as a child process with real pipes and descriptors.
#ifndef VSDIAG_TESTS_PROCESS_POSIX_H_
#define VSDIAG_TESTS_PROCESS_POSIX_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class stream_setup {
  pipe,    // a pipe to or from the test
  closed,  // the descriptor is not open in the child
  path,    // opened from a path
  descriptor,  // a descriptor of the test's, such as a socket
};

struct child_options {
  std::vector<std::string> args;  // after the program name
  stream_setup in = stream_setup::pipe;
  stream_setup out = stream_setup::pipe;
  std::string in_path;
  std::string out_path;
  int in_fd = -1;  // standard input when `in` is descriptor
  bool ignore_sigpipe = false;  // the child starts with SIGPIPE ignored
  bool nonblocking = false;     // the child's standard streams are non-blocking
  std::string program;          // another program than vsdiag (a path), such as vsdiag-run
  std::vector<int> blocked;     // signals the child starts with blocked
  std::vector<int> ignored;     // signals the child starts with ignored
  bool own_session = false;     // the child starts in a session of its own, with no terminal
  int fd3 = -1;                 // a descriptor of the test's, given to the child as 3
  bool full_output = false;     // standard output starts full: each write waits for the test to read
};

/// What a full_output child's standard output starts with: the test's own
/// bytes, before the child's.
constexpr char full_output_fill = '#';

struct child_outcome {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
  long max_rss_kib = 0;  // the child's peak resident memory
  std::string out;
  std::string err;
};

/// Runs vsdiag with `input` on its standard input and collects everything.
child_outcome run_vsdiag(const std::string& input, const child_options& options = {});

/// Runs vsdiag on input made piece by piece by `next_input` (an empty piece
/// ends it), handing standard output to `on_output` as it arrives instead of
/// keeping it.
child_outcome run_vsdiag_streaming(const std::function<std::string_view()>& next_input,
                                   const std::function<void(std::string_view)>& on_output,
                                   const child_options& options = {});

/// A running vsdiag whose streams the test drives itself.
class live_child {
 public:
  explicit live_child(const child_options& options = {});
  ~live_child();
  /// Writes all of `bytes` to the child's standard input; false once the
  /// pipe is broken.
  bool send(std::string_view bytes);
  /// Closes the child's standard input: the input ends.
  void close_input();
  /// Reads from the child's standard output until `count` bytes arrived or
  /// the output ended.
  std::string receive(std::size_t count);
  /// Closes the test's end of the child's standard output: the reader goes.
  void close_output();
  /// The descriptor the test reads the child's standard output from.
  int output_fd() const { return out_; }
  /// The child's process ID, to signal it.
  int pid() const { return pid_; }
  /// Closes standard input and waits for the end.
  child_outcome finish();

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

#endif  // VSDIAG_TESTS_PROCESS_POSIX_H_
