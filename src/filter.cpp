#include "filter.h"

#include <cstring>
#include <vector>

#include "rewrite.h"

namespace {

// Large reads keep the system calls few on big logs; the input buffer also
// holds the unfinished line, which is shorter than the bound.
constexpr std::size_t read_size = 128 * 1024;

class line_filter {
 public:
  line_filter(filter_io& io, std::size_t bound)
      : io_(io),
        bound_(bound > 0 ? bound : 1),
        input_(bound_ + read_size),
        output_capacity_(2 * read_size + bound_) {
    output_.reserve(output_capacity_);
  }

  int run() {
    for (;;) {
      make_room();
      const io_result r = io_.read(input_.data() + end_, input_.size() - end_);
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
  // Judges or copies every line that the bytes read so far complete.
  void handle_lines() {
    while (start_ < end_) {
      const char* begin = input_.data() + start_;
      const std::size_t available = end_ - start_;
      if (copying_tail_) {
        const char* nl = find_line_feed(begin, available);
        const std::size_t n = nl ? nl - begin + 1 : available;
        emit(std::string_view(begin, n));
        start_ += n;
        searched_ = 0;
        copying_tail_ = nl == nullptr;
        continue;
      }
      const std::size_t window = available < bound_ ? available : bound_;
      const char* nl = find_line_feed(begin + searched_, window - searched_);
      if (nl) {
        judge(nl - begin + 1);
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

  // Rewrites the `n` bytes at the start of the unhandled input as one line.
  void judge(std::size_t n) {
    const rewrite_result r =
        rewrite_line(std::string_view(input_.data() + start_, n));
    if (r.kind == line_kind::error) error_seen_ = true;
    if (r.kind == line_kind::pass_through) {
      emit(r.rest);
    } else {
      if (output_.size() + r.size() > output_capacity_) flush();
      r.append_to(output_);
    }
    start_ += n;
    searched_ = 0;
  }

  void emit(std::string_view bytes) {
    if (output_.size() + bytes.size() > output_capacity_) flush();
    output_.append(bytes);
  }

  // Moves the unfinished line to the front so the next read has room.
  void make_room() {
    if (start_ == 0) return;
    std::memmove(input_.data(), input_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }

  // Writes the pending output whole, finishing partial writes. After a
  // failure nothing more is written: a later success would leave a hole in
  // the middle of the output.
  void flush() {
    const char* p = output_.data();
    std::size_t left = output_.size();
    while (left > 0 && write_error_ == 0) {
      const io_result r = io_.write(p, left);
      if (r.error != 0) {
        write_error_ = r.error;
      } else {
        p += r.bytes;
        left -= r.bytes;
      }
    }
    output_.clear();
  }

  int finish() {
    if (write_error_ != 0)
      io_.complain("vsdiag: write error: " + io_.describe(write_error_));
    if (read_error_ != 0)
      io_.complain("vsdiag: read error: " + io_.describe(read_error_));
    if (write_error_ != 0 || read_error_ != 0) return 2;
    return error_seen_ ? 1 : 0;
  }

  filter_io& io_;
  const std::size_t bound_;
  std::vector<char> input_;
  const std::size_t output_capacity_;
  std::size_t start_ = 0;     // first byte not yet handled
  std::size_t end_ = 0;       // end of the bytes read
  std::size_t searched_ = 0;  // bytes after start_ known to hold no line feed
  bool copying_tail_ = false; // inside a line longer than the bound
  std::string output_;
  bool error_seen_ = false;
  int read_error_ = 0;
  int write_error_ = 0;
};

}  // namespace

int run_filter(filter_io& io, std::size_t bound) {
  return line_filter(io, bound).run();
}
