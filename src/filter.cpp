#include "filter.h"

#include <cstring>
#include <memory>

#include "rewrite.h"

namespace {

class line_filter {
 public:
  line_filter(filter_io& io, const filter_sizes& sizes)
      : io_(io),
        bound_(sizes.bound > 0 ? sizes.bound : 1),
        input_size_(bound_ + (sizes.read_size > 0 ? sizes.read_size : 1)),
        input_(new char[input_size_]) {
    // A rewritten line is at most two bytes longer than the line, and the
    // shortest rewritten line has ten, so the output of one buffer of input
    // always fits twice its size: the buffer never grows.
    output_.reserve(2 * input_size_);
  }

  int run() {
    for (;;) {
      make_room();
      const io_result r = io_.read(input_.get() + end_, input_size_ - end_);
      if (r.error != 0) {
        read_error_ = r.error;
        break;
      }
      if (r.bytes == 0) break;
      end_ += r.bytes;
      handle_lines();
      // Everything the read completed leaves before the next read waits.
      flush();
    }
    if (start_ < end_) judge(end_ - start_);  // a last line without a line feed
    flush();
    return finish();
  }

 private:
  // Judges or passes on every line that the bytes read so far complete.
  void handle_lines() {
    while (start_ < end_) {
      const char* begin = input_.get() + start_;
      const std::size_t available = end_ - start_;
      if (copying_tail_) {
        const char* nl = find_line_feed(begin, available);
        start_ += nl ? static_cast<std::size_t>(nl - begin) + 1 : available;
        copying_tail_ = nl == nullptr;
        continue;
      }
      const std::size_t window = available < bound_ ? available : bound_;
      const char* nl = find_line_feed(begin + searched_, window - searched_);
      if (nl) {
        judge(static_cast<std::size_t>(nl - begin) + 1);
      } else if (available >= bound_) {
        judge(bound_);
        copying_tail_ = true;
      } else {
        searched_ = available;  // no line feed yet: look only at new bytes
        return;
      }
    }
  }

  static const char* find_line_feed(const char* p, std::size_t n) {
    return static_cast<const char*>(std::memchr(p, '\n', n));
  }

  // Judges the `n` bytes at the start of the unhandled input as one line.
  // Lines that pass through stay where they are until the output is
  // written, so a run of them costs one copy or none.
  void judge(std::size_t n) {
    const rewrite_result r = rewrite_line(std::string_view(input_.get() + start_, n));
    if (r.kind != line_kind::pass_through) {
      if (r.kind == line_kind::error) error_seen_ = true;
      take_passed_run();
      r.append_to(output_);
      unwritten_ = start_ + n;
    }
    start_ += n;
    searched_ = 0;
  }

  // Moves the handled bytes that pass through unchanged behind the output.
  void take_passed_run() {
    output_.append(input_.get() + unwritten_, start_ - unwritten_);
    unwritten_ = start_;
  }

  // Moves the unfinished line to the front so the next read has room.
  void make_room() {
    if (start_ == 0) return;
    std::memmove(input_.get(), input_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = unwritten_ = 0;
  }

  // Writes everything handled so far.
  void flush() {
    if (output_.empty()) {
      write_all(input_.get() + unwritten_, start_ - unwritten_);
    } else {
      take_passed_run();
      write_all(output_.data(), output_.size());
      output_.clear();
    }
    unwritten_ = start_;
  }

  // Writes the bytes whole, finishing partial writes. After a failure
  // nothing more is written: a later success would leave a hole in the
  // middle of the output.
  void write_all(const char* p, std::size_t left) {
    while (left > 0 && write_error_ == 0) {
      const io_result r = io_.write(p, left);
      if (r.error != 0) {
        write_error_ = r.error;
      } else {
        p += r.bytes;
        left -= r.bytes;
      }
    }
  }

  int finish() {
    if (write_error_ != 0) io_.complain("vsdiag: write error: " + io_.describe(write_error_));
    if (read_error_ != 0) io_.complain("vsdiag: read error: " + io_.describe(read_error_));
    if (write_error_ != 0 || read_error_ != 0) return 2;
    return error_seen_ ? 1 : 0;
  }

  filter_io& io_;
  const std::size_t bound_;
  const std::size_t input_size_;
  const std::unique_ptr<char[]> input_;  // not cleared: only read bytes are looked at
  std::size_t unwritten_ = 0;  // first handled byte not yet written or copied
  std::size_t start_ = 0;      // first byte not yet handled
  std::size_t end_ = 0;        // end of the bytes read
  std::size_t searched_ = 0;   // bytes after start_ known to hold no line feed
  bool copying_tail_ = false;  // inside a line longer than the bound
  std::string output_;
  bool error_seen_ = false;
  int read_error_ = 0;
  int write_error_ = 0;
};

}  // namespace

int run_filter(filter_io& io, const filter_sizes& sizes) {
  return line_filter(io, sizes).run();
}
