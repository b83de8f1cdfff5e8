// The read-rewrite-write loop, over a small seam so that tests can drive it
// in memory with any split of the input into reads.
#ifndef VSDIAG_FILTER_H_
#define VSDIAG_FILTER_H_

#include <cstddef>
#include <string>
#include <string_view>

/// A line is judged on at most this many bytes, its line feed counted; the
/// rest of a longer line is copied through unchanged.
constexpr std::size_t line_bound = 64 * 1024;

/// The outcome of one read or write: a byte count, or a system error code.
struct io_result {
  std::size_t bytes = 0;
  int error = 0;
};

/// The standard streams as the loop sees them.
class filter_io {
 public:
  virtual ~filter_io() = default;
  /// Waits for input and reads what there is, at most `capacity` bytes.
  /// Zero bytes without an error means the input has ended.
  virtual io_result read(char* buffer, std::size_t capacity) = 0;
  /// Writes some of the bytes, at least one, or fails with an error.
  virtual io_result write(const char* data, std::size_t size) = 0;
  /// Prints one line of complaint on standard error.
  virtual void complain(std::string_view message) = 0;
  /// The system's words for an error code.
  virtual std::string describe(int error) = 0;
};

/// How much the loop holds at once. Large reads keep the system calls few
/// on big logs; a read returns what there is, so a slow build still has
/// each line handled the moment it comes.
struct filter_sizes {
  std::size_t bound = line_bound;       // see line_bound
  std::size_t read_size = 1024 * 1024;  // the most one read asks for
};

/// Copies the input to the output with diagnostics rewritten, until the
/// input ends or a read fails. Returns the exit status: 2 after a read or
/// write failure, else 1 if an error line was rewritten, else 0. Tests pass
/// small sizes to reach long lines and full buffers with little input.
int run_filter(filter_io& io, const filter_sizes& sizes = {});

/// run_filter, with the column of each rewritten line kept after its line
/// number where the line gives one, `src/a.c(12,5) : error: x`: vsdiag-run's
/// form, which MSBuild, Visual Studio and VS Code read as a column.
int run_filter_keeping_columns(filter_io& io, const filter_sizes& sizes = {});

#endif  // VSDIAG_FILTER_H_
