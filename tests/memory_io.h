// The filter's seam over strings, for tests and fuzz targets: the input is
// delivered in reads of chosen sizes, writes may be cut short or fail.
#ifndef VSDIAG_TESTS_MEMORY_IO_H_
#define VSDIAG_TESTS_MEMORY_IO_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "build_rules.h"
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

/// A file test for rules that resolve no name.
inline bool no_file(const std::string&) { return false; }

/// A line as vsdiag-run writes it, taken apart where it is an entry at a
/// place: file(line[,column]) rest.
struct listed_line {
  line_kind kind = line_kind::pass_through;
  bool note = false;  // a place at note level: "file(line) : note: ..."
  std::string file, line_digits, column, rest;  // rest: the whole text when no place
  bool negative = false;
  std::string text() const {
    if (kind == line_kind::pass_through) return rest;
    return file + "(" + (negative ? "-" : "") + line_digits + (column.empty() ? "" : "," + column) + ") " + rest;
  }
};

/// One line of vsdiag-run's output taken apart; its line feed, where it
/// has one, stays in its rest.
inline listed_line take_apart_listed(const std::string& text) {
  listed_line listed;
  listed.rest = text;
  const std::size_t close = text.find(") : ");
  const std::size_t open = close == std::string::npos ? close : text.rfind('(', close);
  if (open == std::string::npos) return listed;
  const std::string position = text.substr(open + 1, close - open - 1);
  if (position.empty() || position.find_first_not_of("-0123456789,") != std::string::npos) return listed;
  const std::string rest = text.substr(close + 2);
  const bool warning = rest.compare(0, 10, ": warning:") == 0;
  listed.note = rest.compare(0, 7, ": note:") == 0;
  if (!warning && !listed.note && rest.compare(0, 8, ": error:") != 0 && rest.compare(0, 14, ": fatal error:") != 0)
    return listed;
  const std::size_t comma = position.find(',');
  listed.kind = warning || listed.note ? line_kind::warning : line_kind::error;
  listed.file = text.substr(0, open);
  listed.negative = position[0] == '-';
  listed.line_digits = position.substr(listed.negative ? 1 : 0, comma - (listed.negative ? 1 : 0));
  listed.column = comma == std::string::npos ? "" : position.substr(comma + 1);
  listed.rest = rest;
  return listed;
}

/// What vsdiag-run writes for the lines of a build in turn, from a folder
/// where no name resolves: vsdiag's rewriting with the column kept, then
/// the rules; one listed_line a line written (a rule may add one).
inline std::vector<listed_line> vsdiag_run_lines(const std::vector<std::string>& lines) {
  build_rules rules(directory_tracker("", false, no_file), rule_messages(catalog_languages()));
  std::vector<listed_line> out;
  for (const std::string& line : lines) {
    std::string filtered, entry;
    rewrite_line(line).append_keeping_column_to(filtered);
    rules.judge_line(filtered, entry);
    std::string_view written = entry.empty() ? std::string_view(filtered) : std::string_view(entry);
    while (!written.empty()) {  // with its line feed, where it has one
      const std::size_t nl = written.find('\n');
      const std::size_t size = nl == std::string_view::npos ? written.size() : nl + 1;
      out.push_back(take_apart_listed(std::string(written.substr(0, size))));
      written.remove_prefix(size);
    }
  }
  return out;
}

/// vsdiag_run_lines of one line alone, its first line.
inline listed_line vsdiag_run_judgement(std::string_view line) {
  const std::vector<listed_line> listed = vsdiag_run_lines({std::string(line)});
  return listed.empty() ? listed_line() : listed[0];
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

/// What vsdiag-run must write for `input`: what the filter writes, each of
/// its lines then judged in order by `rules` on what the filter writes of
/// it at once, at most `bound` bytes.
inline std::string expected_run_output(std::string_view input, build_rules& rules, bool* error_seen,
                                       std::size_t bound = line_bound) {
  // Each line as the filter writes it: the text of its judged bytes, then
  // the rest of a longer line as it is. The rules judge that text's first
  // `bound` bytes, what the filter writes of the line at once.
  std::string out, text, line_out;
  *error_seen = false;
  while (!input.empty()) {
    const std::string_view line = take_line(input);
    const std::string_view judged = line.substr(0, bound);
    const rewrite_result r = rewrite_line(judged);
    if (r.kind == line_kind::error) *error_seen = true;
    text.clear();
    r.append_keeping_column_to(text);
    const std::string_view window = std::string_view(text).substr(0, bound);
    line_out.clear();
    if (rules.judge(window, line_out)) *error_seen = true;
    out += line_out.empty() ? window : std::string_view(line_out);
    out += std::string_view(text).substr(window.size());
    out += line.substr(judged.size());
  }
  return out;
}


#endif  // VSDIAG_TESTS_MEMORY_IO_H_
