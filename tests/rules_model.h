// vsdiag-run's output as a model has it, a line at a time: what the
// filter writes of each line, then the rules' judgement of that text. The
// loop, which hands the rules each line in its own pass, must write the
// same however the input is read.
#ifndef VSDIAG_TESTS_RULES_MODEL_H_
#define VSDIAG_TESTS_RULES_MODEL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "build_rules.h"
#include "memory_io.h"
#include "rewrite.h"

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


#endif  // VSDIAG_TESTS_RULES_MODEL_H_
