// The filter's seam over strings, for tests and fuzz targets: the input is
// delivered in reads of chosen sizes, writes may be cut short or fail.
#ifndef VSDIAG_TESTS_MEMORY_IO_H_
#define VSDIAG_TESTS_MEMORY_IO_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "filter.h"
#include "rewrite.h"

class memory_io : public filter_io {
 public:
  explicit memory_io(std::string input) : input_(std::move(input)) {}

  std::vector<std::size_t> read_sizes;  // cycled; empty: as much as fits
  std::size_t write_limit = 0;          // most bytes one write takes; 0: all
  int read_error = 0;                   // reported once the input is used up
  std::size_t fail_writes_after = std::string::npos;  // bytes accepted first
  int write_error = 0;

  std::string output;
  std::vector<std::string> complaints;
  std::size_t reads = 0;
  std::size_t write_calls = 0;
  std::size_t failed_write_calls = 0;

  io_result read(char* buffer, std::size_t capacity) override {
    const std::size_t left = input_.size() - position_;
    if (left == 0) return {0, read_error};
    std::size_t n = std::min(left, capacity);
    if (!read_sizes.empty())
      n = std::min(n, std::max<std::size_t>(1, read_sizes[reads % read_sizes.size()]));
    input_.copy(buffer, n, position_);
    position_ += n;
    ++reads;
    return {n, 0};
  }

  io_result write(const char* data, std::size_t size) override {
    ++write_calls;
    if (output.size() >= fail_writes_after) {
      ++failed_write_calls;
      return {0, write_error};
    }
    std::size_t n = write_limit ? std::min(size, write_limit) : size;
    n = std::min(n, fail_writes_after - output.size());
    output.append(data, n);
    return {n, 0};
  }

  void complain(std::string_view message) override {
    complaints.emplace_back(message);
  }

  std::string describe(int error) override {
    return "error " + std::to_string(error);
  }

  bool input_used_up() const { return position_ == input_.size(); }

 private:
  std::string input_;
  std::size_t position_ = 0;
};

/// What one run of the filter gave.
struct run_outcome {
  int status;
  std::string output;
  std::vector<std::string> complaints;
};

/// Runs the filter over `io` with the default sizes.
inline run_outcome run(memory_io& io) {
  const int status = run_filter(io);
  return {status, io.output, io.complaints};
}

/// Runs the filter over `input`, delivered in reads as large as fit.
inline run_outcome run(const std::string& input) {
  memory_io io(input);
  return run(io);
}

/// Takes the first line of `text`, its line feed included, off `text`.
inline std::string_view take_line(std::string_view& text) {
  const std::size_t nl = text.find('\n');
  const std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
  text.remove_prefix(line.size());
  return line;
}

/// What the filter must write for `input`: each line judged by itself (by
/// `judge`), a line longer than `bound` judged on its first `bound` bytes.
inline std::string expected_output(std::string_view input, bool* error_seen,
                                   std::size_t bound = line_bound,
                                   rewrite_result (*judge)(std::string_view) = rewrite_line) {
  std::string out;
  *error_seen = false;
  while (!input.empty()) {
    const std::string_view line = take_line(input);
    const std::string_view judged = line.substr(0, bound);
    const rewrite_result r = judge(judged);
    if (r.kind == line_kind::error) *error_seen = true;
    r.append_to(out);
    out.append(line.substr(judged.size()));
  }
  return out;
}

#endif  // VSDIAG_TESTS_MEMORY_IO_H_
