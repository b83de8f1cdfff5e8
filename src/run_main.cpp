// vsdiag-run: runs a command with its standard error joined to its
// standard output, filters that output as vsdiag does and by its own
// rules (build_rules.h), and when the command fails adds one error line
// that says how it ended.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "child_process.h"
#include "failure_line.h"
#include "build_rules.h"
#include "file_system.h"
#include "filter.h"
#include "languages.h"
#include "marker_search.h"
#include "system_io.h"

namespace {

// The filter's input is the command's output and then, when the command
// failed, the added line; its output, with fatal errors rewritten, is this
// program's standard output.
class command_io : public filter_io {
 public:
  command_io(filter_io& standard, child_process& child) : standard_(standard), child_(child) {}

  /// Starts the command; when it cannot be started the input is only the
  /// line that says so.
  void start(int argc, char* argv[]) {
    if (child_.start(argc, argv)) {
      running_ = true;
      return;
    }
    add_line("cannot run " + shown_command(child_.program()) + ": " +
             standard_.describe(child_.start_error()));
  }

  /// Whether the run failed in a way that the filter does not count: the
  /// command failed or could not be started.
  bool failed() const { return failed_; }

  io_result read(char* buffer, std::size_t capacity) override {
    if (running_) {
      const io_result r = child_.read(buffer, capacity);
      if (r.bytes > 0) {
        note_line_ends(buffer, r.bytes);
        return r;
      }
      running_ = false;
      const std::string how = child_.wait();
      // After a read error the filter reads no further, so only its
      // status says so.
      if (r.error != 0) {
        failed_ = failed_ || !how.empty();
        return r;
      }
      if (!how.empty()) add_line(shown_command(child_.command()) + " " + how);
    }
    const std::size_t n = std::min(capacity, added_.size() - added_sent_);
    added_.copy(buffer, n, added_sent_);
    added_sent_ += n;
    return {n, 0};
  }

  io_result write(const char* data, std::size_t size) override {
    const io_result r = standard_.write(data, size);
    // The filter reads on to the end after a failed write, which a build
    // that goes on printing would never reach: what is left of it is
    // written nowhere, so it is ended.
    if (r.error != 0 && running_) child_.end_command();
    return r;
  }

  void complain(std::string_view message) override { standard_.complain(message); }

  std::string describe(int error) override { return standard_.describe(error); }

 private:
  // Notes how the command's output ends: inside a line or not, and with
  // CR LF or LF after the last line that it ended.
  void note_line_ends(const char* data, std::size_t size) {
    if (const char* feed = last_line_feed(data, size)) crlf_ = (feed > data ? feed[-1] : last_byte_) == '\r';
    last_byte_ = data[size - 1];
  }

  void add_line(const std::string& what) {
    failed_ = true;
    // On a line of its own, whatever the command's output ended with, and
    // ended as the command ended its lines.
    const std::string_view line_end = crlf_ ? "\r\n" : "\n";
    if (last_byte_ != '\n') added_ = line_end;
    added_ += failure_line(what, line_end);
  }

  filter_io& standard_;
  child_process& child_;
  bool running_ = false;
  bool failed_ = false;
  char last_byte_ = '\n';  // of the command's output so far
  bool crlf_ = false;      // its last line feed followed a CR
  std::string added_;
  std::size_t added_sent_ = 0;
};

constexpr std::string_view usage = "usage: vsdiag-run [--] COMMAND [ARGUMENT...]";

constexpr std::string_view help_text =
    "Runs COMMAND with its standard error joined to its standard output, rewrites\n"
    "its GNU-form diagnostics into the file(line) form as vsdiag does, and adds\n"
    "one error line when COMMAND fails or cannot be started.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --         end the options, so that COMMAND may start with '-'\n"
    "\n"
    "Exit status: 0 when COMMAND succeeded and no error line was rewritten; 1 when\n"
    "COMMAND failed or an error line was rewritten; 2 when reading or writing\n"
    "failed, or on a usage error.\n";

/// Writes all of `text` to standard output; false, after a complaint, when
/// a write fails.
bool print(filter_io& standard, std::string_view text) {
  const io_result r = write_whole(standard, text.data(), text.size());
  if (r.error == 0) return true;
  standard.complain("vsdiag-run: write error: " + standard.describe(r.error));
  return false;
}

// The languages the command's programs speak: this program's environment
// is the command's. MinGW's programs read the same variables on Windows.
language_list command_languages() {
  const auto variable = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  const std::string system_default = system_default_locale();
  return message_languages(
      {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"), system_default});
}

}  // namespace

// Options come before the command, as with timeout, nice and env: each of
// them but "--" ends the run, and "--" ends the options, so the command is
// argv[1], or argv[2] after "--".
int main(int argc, char* argv[]) {
  filter_io& standard = standard_io();
  int first = 1;  // the command's place in argv
  const std::string_view option = argc > 1 ? argv[1] : "";
  if (option.size() > 1 && option[0] == '-') {
    if (option == "--help") return print(standard, std::string(usage) + "\n" + std::string(help_text)) ? 0 : 2;
    if (option == "--version") return print(standard, "vsdiag-run " VSDIAG_VERSION "\n") ? 0 : 2;
    if (option != "--") {
      standard.complain("vsdiag-run: unknown option '" + std::string(option) + "'");
      standard.complain(usage);
      return 2;
    }
    first = 2;
  }
  if (first >= argc) {
    standard.complain(usage);
    return 2;
  }
  child_process child;
  build_rules rules(directory_tracker(working_directory(), windows_file_names, is_file, same_file),
                    rule_messages(command_languages()));
  command_io io(standard, child);
  // The word before the command stands where this program's name stood.
  io.start(argc - (first - 1), argv + (first - 1));
  const int status = run_filter_with_rules(io, rules);
  // A cancelled build never ends as a success, and always ends the same way.
  child.end_if_cancelled();
  // A failed command fails the run whatever the filter counted.
  return status == 0 && io.failed() ? 1 : status;
}
