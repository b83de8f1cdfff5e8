#include "fatal_error.h"

#include <cstring>

#include "marker_search.h"

namespace {

constexpr std::string_view fatal_marker = ": fatal error:";

// Where the first fatal marker from `from` on starts, or npos. The search
// is for the words after its colon and blank: GCC's output holds a quarter
// as many f bytes as colons, and the search stops at each byte that its
// text starts with.
std::size_t find_fatal_marker(std::string_view bytes, std::size_t from) {
  constexpr std::string_view words = fatal_marker.substr(2);
  for (std::size_t at = bytes.find(words, from + 2); at != std::string_view::npos; at = bytes.find(words, at + 1))
    if (bytes.substr(at - 2, 2) == fatal_marker.substr(0, 2)) return at - 2;
  return std::string_view::npos;
}

}  // namespace

rewrite_result rewrite_fatal_line(std::string_view line) {
  rewrite_result unchanged;
  unchanged.rest = line;
  const std::size_t at = line.find(fatal_marker);
  if (at == std::string_view::npos || rewrite_line(line).kind != line_kind::pass_through) return unchanged;
  // rewrite_line's own judgement, told that the first marker is an error
  // marker where the fatal one stands: a line it passes through has no
  // marker where it would look, and no warning marker.
  marked_line found;
  found.colon = static_cast<std::size_t>(static_cast<const char*>(std::memchr(line.data(), ':', at + 1)) - line.data());
  found.first = {marker_kind::error, at};
  found.warning = {marker_kind::none, line.size()};
  return rewrite_line(line, found, 0);
}

io_result fatal_error_io::write(const char* data, std::size_t size) {
  const std::string_view bytes(data, size);
  std::size_t copied = 0;  // the bytes before it are in rewritten_
  rewritten_.clear();
  for (std::size_t at = find_fatal_marker(bytes, 0); at != std::string_view::npos; at = find_fatal_marker(bytes, at)) {
    const std::size_t feed = bytes.rfind('\n', at);
    const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
    const std::size_t line_feed = bytes.find('\n', at);
    at = line_feed == std::string_view::npos ? size : line_feed + 1;
    // A line begun in an earlier write was judged there.
    if (start == 0 && !at_line_start_) continue;
    const std::size_t judged = at - start < bound_ ? at - start : bound_;
    const rewrite_result r = rewrite_fatal_line(bytes.substr(start, judged));
    if (r.kind == line_kind::pass_through) continue;
    error_seen_ = true;
    rewritten_.append(data + copied, start - copied);
    r.append_to(rewritten_);
    copied = start + judged;
  }
  if (size > 0) at_line_start_ = data[size - 1] == '\n';
  if (copied == 0) return pass_on(bytes, size);
  rewritten_.append(data + copied, size - copied);
  return pass_on(rewritten_, size);
}

io_result fatal_error_io::pass_on(std::string_view bytes, std::size_t size) {
  while (!bytes.empty()) {
    const io_result r = inner_.write(bytes.data(), bytes.size());
    if (r.error != 0) return r;
    bytes.remove_prefix(r.bytes);
  }
  return {size, 0};
}
