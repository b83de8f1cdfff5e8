// vsdiag-run's one rule beyond vsdiag's: GCC's and Clang's fatal errors
// (a missing header above all) are rewritten too, into the form in which
// Microsoft's compilers write theirs, and count as errors.
#ifndef VSDIAG_FATAL_ERROR_H_
#define VSDIAG_FATAL_ERROR_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "filter.h"
#include "rewrite.h"

/// Judges one line, as rewrite_line does, for vsdiag-run's fatal errors: a
/// line that rewrite_line passes through but would rewrite as an error if
/// its first ": fatal error:" were its marker comes back as that error,
/// its rest from ": fatal error:" on (`src/a.c(1) : fatal error: x`).
/// Every other line passes through. What it writes passes through both
/// rules unchanged.
rewrite_result rewrite_fatal_line(std::string_view line);

/// The filter's streams, with each line that the filter writes judged by
/// rewrite_fatal_line on the bytes the filter judged it on: its first
/// `bound` bytes. It relies on the filter writing whole lines at once, all
/// but a line longer than the bound, whose first `bound` bytes it writes at
/// once, and a last line without a line feed, so the output is the same
/// however the input was read.
class fatal_error_io : public filter_io {
 public:
  explicit fatal_error_io(filter_io& inner, std::size_t bound = line_bound) : inner_(inner), bound_(bound) {}

  io_result read(char* buffer, std::size_t capacity) override { return inner_.read(buffer, capacity); }
  /// Writes the bytes, rewritten, whole to the inner stream, or fails.
  io_result write(const char* data, std::size_t size) override;
  void complain(std::string_view message) override { inner_.complain(message); }
  std::string describe(int error) override { return inner_.describe(error); }

  /// Whether a fatal error line was rewritten.
  bool error_seen() const { return error_seen_; }

 private:
  // Writes `bytes` whole in place of the filter's `size` bytes.
  io_result pass_on(std::string_view bytes, std::size_t size);

  filter_io& inner_;
  const std::size_t bound_;
  bool at_line_start_ = true;  // the next byte written begins a line
  bool error_seen_ = false;
  std::string rewritten_;      // what one write becomes, when it has a fatal error
};

#endif  // VSDIAG_FATAL_ERROR_H_
