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
  // With rules, whose lines may be longer than the build's: the output a
  // read's lines make is written each time it reaches this size, that of
  // a pipe, so that the pipe takes it while the rest is judged.
  std::size_t flush_size = 64 * 1024;
};

/// Calls `write_some(data, size)`, which writes some of the bytes or fails
/// as filter_io::write does, until all of them are written or one call
/// fails: the bytes written, and the error of the call that failed.
template <class writer>
io_result write_whole(writer write_some, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const io_result r = write_some(data + done, size - done);
    if (r.error != 0) return {done, r.error};
    done += r.bytes;
  }
  return {done, 0};
}

/// write_whole to the output of `io`.
inline io_result write_whole(filter_io& io, const char* data, std::size_t size) {
  return write_whole([&io](const char* p, std::size_t n) { return io.write(p, n); }, data, size);
}

/// Copies the input to the output with diagnostics rewritten, until the
/// input ends or a read fails. Returns the exit status: 2 after a read or
/// write failure, else 1 if an error line was rewritten, else 0. Tests pass
/// small sizes to reach long lines and full buffers with little input.
int run_filter(filter_io& io, const filter_sizes& sizes = {});


#endif  // VSDIAG_FILTER_H_
