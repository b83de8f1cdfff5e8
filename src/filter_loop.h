// The read-rewrite-write loop itself, for the two programs: vsdiag's,
// which only rewrites, and vsdiag-run's, which also judges every line by
// its rules in the same pass. Included by filter.cpp and build_rules.cpp
// alone, so that vsdiag's program holds none of the rules.
#ifndef VSDIAG_FILTER_LOOP_H_
#define VSDIAG_FILTER_LOOP_H_

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "filter.h"
#include "marker_search.h"
#include "rewrite.h"

// Internal to each file that includes it, as a loop of the one file that
// runs it: the compiler builds the loop's parts into each other as it
// would for a loop written there.
namespace {

/// What vsdiag judges by: its own rule alone.
struct no_rules {
  static constexpr bool judges = false;
};

// Only a line that holds a marker within its judged bytes can be
// rewritten, and markers are rare, so the loop looks for markers rather
// than for lines. It walks the input forward once: the search for the next
// marker also says where the last line feed before it is, which is where
// the marker's line starts, and goes on to the line's line feed; the lines
// before pass through whole, and the one line is judged by rewrite_line,
// told where its first marker is. One search finds the marked lines of
// what was read, up to a few dozen. Lines that pass through stay where
// they are until the output is written, so a run of them costs one copy or
// none.
//
// With rules (a `rules_type` whose `judges` is true: build_rules), a
// rewritten line keeps its column, and the rules judge each line on the
// bytes it is judged on, as the loop hands it over: a line vsdiag's rule
// rewrote by its parts, of which only the name may change; a line that
// passes through by its text, in the runs between the marked lines. What
// a rule writes for a line goes into the same output as vsdiag's lines.
template <class rules_type>
class line_filter {
  static constexpr bool judges = rules_type::judges;

 public:
  line_filter(filter_io& io, const filter_sizes& sizes, std::string_view program, rules_type* rules)
      : io_(io),
        bound_(sizes.bound > 0 ? sizes.bound : 1),
        input_size_(bound_ + (sizes.read_size > 0 ? sizes.read_size : 1)),
        input_(new char[input_size_]),
        // A rewritten line is at most two bytes longer than the line, and
        // the shortest rewritten line has ten, so the output of one buffer
        // of input always fits twice its size: the buffer never grows.
        // What a rule writes may be longer: it is written out first when
        // it would not fit.
        output_size_(2 * input_size_),
        output_(new char[output_size_]),
        program_(program),
        rules_(rules),
        flush_size_(sizes.flush_size > 0 ? sizes.flush_size : 1) {}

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
    if (start_ < end_) {  // a last line without a line feed
      if (marked_) {
        judge_unfinished(end_ - start_);
      } else {
        judge(end_ - start_, nullptr, 0);
      }
    }
    flush();
    return finish();
  }

 private:
  // Handles every line that the bytes read so far complete.
  void handle_lines() {
    while (start_ < end_) {
      if (copying_tail_) {
        copy_tail();
      } else if (marked_) {
        if (!judge_marked_line()) return;
      } else if (!pass_to_next_marker()) {
        return;
      }
    }
  }

  // Inside a line longer than the bound: passes bytes up to its line feed.
  void copy_tail() {
    const std::size_t nl = find_line_feed(std::string_view(input_.get(), end_), start_);
    copying_tail_ = nl == end_;
    start_ = copying_tail_ ? end_ : nl + 1;
  }

  // At the start of a line: passes every line before the next marker, and
  // judges every line with a marker that the bytes read so far complete,
  // stopping at one that is unfinished or longer than the bound. Returns
  // false when the bytes read so far hold no further marker: the complete
  // lines pass, and an unfinished line waits for more unless it is already
  // past the bound.
  bool pass_to_next_marker() {
    // What was searched before lies within the line at start_.
    std::size_t from = scanned_ > start_ ? scanned_ : start_;
    const std::string_view text(input_.get(), end_);
    // With rules, the search says where the lines it passed may hold a
    // colon, from where it started: from start_, or from inside the line
    // at start_, where the search before stopped and had said the same.
    const marked_lines found = judges ? find_marked_lines_noting_colons(text, from, marked_lines_, max_marked_lines)
                                      : find_marked_lines(text, from, marked_lines_, max_marked_lines);
    const bool known_to_from = judges && (from == start_ || colon_free_ >= from);
    for (std::size_t i = 0; i < found.count; ++i) {
      marked_line& line = marked_lines_[i];
      if (line.start > from) pass_lines(line.start, i > 0 || known_to_from ? line.colons_from : colon_free_);
      // No line feed lies between the line's start and its marker, the
      // line's first, nor between the marker and the line end found.
      if (line.start != start_) {
        // The line began before the search did, in bytes it did not look
        // at again; its marker begins with a colon.
        const char* const begin = input_.get() + start_;
        line.colon = start_ + static_cast<std::size_t>(
                                  static_cast<const char*>(std::memchr(begin, ':', line.first.position + 1 - start_)) -
                                  begin);
      }
      const std::size_t line_size = line.end - start_;
      if (line.end == end_) {
        // Unfinished: it waits for its line feed, or for the bound, with
        // its places kept from its start, since make_room moves it.
        marked_line& kept = unfinished_;
        kept = line;
        kept.colon -= start_;
        kept.first.position -= start_;
        marked_ = true;
        searched_ = line_size < bound_ ? line_size : bound_;
        return judge_marked_line();
      }
      if (line_size < bound_) {
        judge(line_size + 1, &line, start_);
      } else {
        // Longer than the bound: judged on its first bytes, and the rest
        // passes through; the search went on from its line feed.
        judge(bound_, &line, start_);
        start_ = line.end + 1;
      }
      from = start_;
    }
    if (found.count == max_marked_lines) return true;  // more may follow
    const marker_scan& scan = found.rest;
    if constexpr (judges) colon_free_ = found.count > 0 || known_to_from ? scan.colons_from : colon_free_;
    if (scan.line_start > from) pass_lines(scan.line_start, colon_free_);
    scanned_ = scan.position;  // what follows may yet become a marker
    if (end_ - start_ >= bound_) {
      // An unfinished line as long as the bound holds no marker within its
      // judged bytes: they pass through, and so does the rest of it.
      pass_lines(start_ + bound_, start_);
      searched_ = 0;
      copying_tail_ = true;
      return true;
    }
    return false;
  }

  // The line at start_ holds a marker: judges it once it is complete or as
  // long as the bound. Returns false while it waits for more input.
  bool judge_marked_line() {
    const std::size_t available = end_ - start_;
    const std::size_t window = available < bound_ ? available : bound_;
    const std::size_t nl = find_line_feed(std::string_view(input_.get() + start_, window), searched_);
    if (nl < window) {
      judge_unfinished(nl + 1);
    } else if (available >= bound_) {
      judge_unfinished(bound_);
      copying_tail_ = true;
    } else {
      searched_ = available;  // no line feed yet: look only at new bytes
      return false;
    }
    marked_ = false;
    return true;
  }

  // Judges the line that was unfinished when its marker was found, on its
  // first `n` bytes. A warning marker may have come since its error
  // marker, or been cut short by the end of a read: the judge looks for
  // one itself.
  void judge_unfinished(std::size_t n) {
    marked_line& kept = unfinished_;
    kept.warning = kept.first.kind == marker_kind::warning ? kept.first
                                                            : line_marker{marker_kind::none, kept.first.position + 1};
    judge(n, &kept, 0);
    searched_ = 0;
  }

  // Judges the `n` bytes at the start of the unhandled input as one line,
  // told what the search found in it, if it did, at its places less
  // `offset`.
  void judge(std::size_t n, const marked_line* found, std::size_t offset) {
    const std::string_view line(input_.get() + start_, n);
    const rewrite_result r = found != nullptr ? rewrite_line(line, *found, offset) : rewrite_line(line);
    if (r.kind != line_kind::pass_through) {
      if (r.kind == line_kind::error) error_seen_ = true;
      if constexpr (judges) {
        if (!name_judged(r, n)) {
          judge_rewritten_text(r, n);
          return;
        }
      }
      // The name is the line's first bytes and the rest its last: they go
      // with the runs of unchanged bytes before and after, and only the
      // line number between is new.
      // The members are read and set first: as far as the compiler knows,
      // a store through the output's char pointer could change any of them.
      const std::size_t run = unwritten_, run_end = start_ + r.file.size();
      char* const out = output_end_;
      unwritten_ = static_cast<std::size_t>(r.rest.data() - input_.get());
      start_ += n;
      char* const named = copy_input(out, run, run_end);
      output_end_ = judges ? r.copy_position_to(named, r.column_digits()) : r.copy_line_number_to(named);
      if constexpr (judges) flush_when_full();
      return;
    }
    if constexpr (judges) judge_text(start_, n);
    start_ += n;
  }

  // The rules' part in a line of `n` bytes that vsdiag's rule rewrote: the
  // name they keep, or a name of their own, written in its place. False
  // when the rules must read the line's whole text instead.
  bool name_judged(const rewrite_result& r, std::size_t n) {
    const std::string_view column = r.column_digits();
    const std::size_t head =
        r.file.size() + (r.negative ? 4 : 3) + r.line_digits.size() + (column.empty() ? 0 : column.size() + 1);
    const std::optional<std::string_view> name =
        rules_->rewritten_name(r.file, r.kind == line_kind::error, bound_ - std::min(head, bound_));
    if (!name) return false;
    // The line's text is at most two bytes longer than the line, and the
    // line number's copy may write five more.
    room_for(start_, name->size() + n + 8);
    if (name->data() != r.file.data()) {  // a name of their own, for the line's first bytes
      output_end_ = copy_input(output_end_, unwritten_, start_);
      std::memcpy(output_end_, name->data(), name->size());
      output_end_ += name->size();
      unwritten_ = start_ + r.file.size();
    }
    return true;
  }

  // A line of `n` bytes that vsdiag's rule rewrote, judged by the rules on
  // its whole text as vsdiag-run writes it, the first `bound` bytes of it.
  void judge_rewritten_text(const rewrite_result& r, std::size_t n) {
    text_.clear();
    r.append_keeping_column_to(text_);
    const std::string_view window = std::string_view(text_).substr(0, bound_);
    written_.clear();
    if (rules_->judge(window, written_)) error_seen_ = true;
    if (written_.empty()) {
      replace(start_, n, text_);
    } else {
      written_.append(text_, window.size(), std::string::npos);
      replace(start_, n, written_);
    }
    start_ += n;
  }

  // Passes the complete lines from start_ to `end`, where the next line
  // starts or the bound cut a line; the rules judge the lines among them
  // that hold a colon within their judged bytes. No colon lies before
  // `colons_from`.
  void pass_lines(std::size_t end, std::size_t colons_from) {
    if constexpr (judges) {
      const char* const data = input_.get();
      std::size_t at = start_;
      std::size_t look_from = colons_from > start_ ? colons_from : start_;
      while (look_from < end) {
        const void* found = std::memchr(data + look_from, ':', end - look_from);
        if (found == nullptr) break;
        const std::size_t colon = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        const char* const feed_before = last_line_feed(data + at, colon - at);
        const std::size_t line_start = feed_before == nullptr ? at : static_cast<std::size_t>(feed_before - data) + 1;
        const void* feed = std::memchr(data + colon, '\n', end - colon);
        const std::size_t line_end =
            feed == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
        at = look_from = line_end;
        if (colon - line_start >= bound_) continue;  // past the bytes the line is judged on
        const std::size_t n = line_end - line_start < bound_ ? line_end - line_start : bound_;
        written_.clear();
        if (rules_->judge(std::string_view(data + line_start, n), colon - line_start, written_)) error_seen_ = true;
        if (!written_.empty()) replace(line_start, n, written_);
      }
    }
    start_ = end;
  }

  // The rules' judgement of the `n` input bytes at `at`, a line that
  // passed vsdiag's rule, on its judged bytes.
  void judge_text(std::size_t at, std::size_t n) {
    written_.clear();
    if (rules_->judge(std::string_view(input_.get() + at, n), written_)) error_seen_ = true;
    if (!written_.empty()) replace(at, n, written_);
  }

  // Writes `bytes` in place of the `n` input bytes at `at`.
  void replace(std::size_t at, std::size_t n, std::string_view bytes) {
    room_for(at, bytes.size());
    output_end_ = copy_input(output_end_, unwritten_, at);
    if (bytes.size() > output_size_) {
      write_output();
      write_all(bytes.data(), bytes.size());
    } else {
      std::memcpy(output_end_, bytes.data(), bytes.size());
      output_end_ += bytes.size();
    }
    unwritten_ = at + n;
    flush_when_full();
  }

  // Makes room in the output for the unchanged input before `at` and `n`
  // bytes more, writing out what it holds first where they would not fit.
  void room_for(std::size_t at, std::size_t n) {
    const std::size_t held = static_cast<std::size_t>(output_end_ - output_.get());
    if (held + (at - unwritten_) + n <= output_size_) return;
    write_output();
    write_all(input_.get() + unwritten_, at - unwritten_);
    unwritten_ = at;
  }

  // What the rules write may make the output of one read larger than the
  // read: it is written as soon as it reaches the flush size, so that the
  // output pipe takes it while the lines after it are judged.
  void flush_when_full() {
    if (static_cast<std::size_t>(output_end_ - output_.get()) >= flush_size_) write_output();
  }

  void write_output() {
    write_all(output_.get(), static_cast<std::size_t>(output_end_ - output_.get()));
    output_end_ = output_.get();
  }

  // Copies the input's bytes [from, end) to `out`, and returns the end of
  // the copy.
  char* copy_input(char* out, std::size_t from, std::size_t end) const {
    const std::size_t n = end - from;
    if (n > 0) std::memcpy(out, input_.get() + from, n);
    return out + n;
  }

  // Moves the unfinished line to the front so the next read has room.
  void make_room() {
    if (start_ == 0) return;
    std::memmove(input_.get(), input_.get() + start_, end_ - start_);
    end_ -= start_;
    scanned_ = scanned_ > start_ ? scanned_ - start_ : 0;
    if constexpr (judges) colon_free_ = colon_free_ > start_ ? colon_free_ - start_ : 0;
    start_ = unwritten_ = 0;
  }

  // Writes everything handled so far.
  void flush() {
    if (output_end_ == output_.get()) {
      write_all(input_.get() + unwritten_, start_ - unwritten_);
    } else {
      output_end_ = copy_input(output_end_, unwritten_, start_);
      write_output();
    }
    unwritten_ = start_;
  }

  // Writes the bytes whole. After a failure nothing more is written: a
  // later success would leave a hole in the middle of the output.
  void write_all(const char* p, std::size_t size) {
    if (write_error_ == 0 && size > 0) write_error_ = write_whole(io_, p, size).error;
  }

  int finish() {
    const std::string name(program_);
    if (write_error_ != 0) io_.complain(name + ": write error: " + io_.describe(write_error_));
    if (read_error_ != 0) io_.complain(name + ": read error: " + io_.describe(read_error_));
    if (write_error_ != 0 || read_error_ != 0) return 2;
    return error_seen_ ? 1 : 0;
  }

  filter_io& io_;
  const std::size_t bound_;
  const std::size_t input_size_;
  const std::unique_ptr<char[]> input_;  // not cleared: only read bytes are looked at
  const std::size_t output_size_;
  const std::unique_ptr<char[]> output_;
  char* output_end_ = output_.get();
  std::size_t unwritten_ = 0;  // first handled byte not yet written or copied
  std::size_t start_ = 0;      // first byte not yet handled
  std::size_t end_ = 0;        // end of the bytes read
  std::size_t scanned_ = 0;    // bytes before it start no marker, from start_ on
  std::size_t searched_ = 0;   // bytes after start_ known to hold no line feed
  std::size_t colon_free_ = 0;  // with rules: no colon lies from start_ up to it
  marked_line unfinished_;     // what the search found in the line, when marked_
  static constexpr std::size_t max_marked_lines = 32;  // found in one search
  marked_line marked_lines_[max_marked_lines];
  bool marked_ = false;        // the line at start_ holds a marker
  bool copying_tail_ = false;  // inside a line longer than the bound
  bool error_seen_ = false;
  int read_error_ = 0;
  int write_error_ = 0;
  const std::string_view program_;  // the name its complaints begin with
  rules_type* const rules_;
  const std::size_t flush_size_;
  std::string text_;     // a rewritten line's text, for the rules to read whole
  std::string written_;  // what the rules write for a line
};

}  // namespace

#endif  // VSDIAG_FILTER_LOOP_H_
