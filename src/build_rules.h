// vsdiag-run's rules beyond vsdiag's, in one place: every line of the
// filter's output is judged once, in the order the build printed it, so
// that each cause of a failed build becomes one entry that a consumer
// lists, at a name that opens from vsdiag-run's folder:
// - GCC's and Clang's fatal errors: src/a.c(1) : fatal error: x;
// - GNU ld's errors at a source place: src/a.c(5) : error: undefined
//   reference to `f'; those at an object's section: ld: error: a.c:(.text+0x5): ...;
// - lld's places below its error: src/a.c(5) : error: undefined symbol: f;
// - make's own errors: Makefile(2) : error: missing separator.  Stop. and
//   make: error: No rule to make target 'x'.  Stop.;
// - make's and ninja's directory lines, followed so that the relative
//   names of every listed line, vsdiag's rewritten ones included, open the
//   file the build meant.
#ifndef VSDIAG_BUILD_RULES_H_
#define VSDIAG_BUILD_RULES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "directories.h"
#include "filter.h"
#include "rewrite.h"
#include "rule_messages.h"

/// Judges one line, as rewrite_line does, for GCC's fatal errors: a line
/// that rewrite_line passes through but would rewrite as an error if its
/// first ": fatal error:" were its marker comes back as that error, its
/// rest from ": fatal error:" on (`src/a.c(1) : fatal error: x`). Every
/// other line passes through.
rewrite_result rewrite_fatal_line(std::string_view line);

/// The last line feed in the `n` bytes at `p`, or null.
const char* last_line_feed(const char* p, std::size_t n);

/// The rules, with what they learn of the build as its lines go by.
class build_rules {
 public:
  build_rules(directory_tracker directories, rule_messages messages)
      : directories_(std::move(directories)), messages_(messages) {}

  /// Appends what to write for `line`, one line of the filter's output
  /// with its line feed where it has one, to `out`, and says whether that
  /// is an error entry that vsdiag's rule did not count.
  bool judge(std::string_view line, std::string& out);
  /// judge, told where the line's first colon is.
  bool judge(std::string_view line, std::size_t colon, std::string& out);

 private:
  bool judge_fatal(std::string_view line, std::string_view body, std::string& out);
  bool judge_place_of_lld(std::string_view body, std::string_view end, std::string& out);
  bool judge_program_line(std::string_view body, std::size_t colon, std::string_view end, std::string& out);
  bool judge_located(std::string_view body, std::size_t colon, bool after_function, std::string_view end,
                     std::string& out);
  bool judge_linker(std::string_view text, std::size_t from, bool located, std::string_view end, std::string& out);
  void relocate_rewritten(std::string_view line, std::size_t colon, std::string& out);
  void append_entry(std::string_view file, std::string_view line_number, std::string_view kind,
                    std::string_view message, std::string_view end, std::string& out);

  directory_tracker directories_;
  rule_messages messages_;       // in the languages the build speaks
  std::string lld_message_;      // the last error of lld's whose places follow
  bool after_function_ = false;  // the line before was ld's "in function" line
};

/// The filter's streams, with each line that the filter writes judged by
/// the rules on the bytes the filter judged it on: its first `bound`
/// bytes. It relies on the filter writing whole lines at once, all but a
/// line longer than the bound, whose first `bound` bytes it writes at
/// once, and a last line without a line feed, so the output is the same
/// however the input was read.
class build_rules_io : public filter_io {
 public:
  build_rules_io(filter_io& inner, build_rules& rules, std::size_t bound = line_bound)
      : inner_(inner), rules_(rules), bound_(bound) {}

  io_result read(char* buffer, std::size_t capacity) override { return inner_.read(buffer, capacity); }
  /// Writes the bytes, judged, whole to the inner stream, or fails.
  io_result write(const char* data, std::size_t size) override;
  void complain(std::string_view message) override { inner_.complain(message); }
  std::string describe(int error) override { return inner_.describe(error); }

  /// Whether an error entry was listed that vsdiag's rule did not count.
  bool error_seen() const { return error_seen_; }

 private:
  io_result pass_on(std::string_view bytes, std::size_t size);

  filter_io& inner_;
  build_rules& rules_;
  const std::size_t bound_;
  bool at_line_start_ = true;  // the next byte written begins a line
  bool error_seen_ = false;
  std::string judged_;         // what one write becomes, when a rule changed it
  std::string line_;           // what a rule made of one line
};

#endif  // VSDIAG_BUILD_RULES_H_
