// The filter loop in memory: however the input is split into reads and the
// output into writes, it writes what rewrite_line makes of each line in
// turn, and exits with the same status; through vsdiag-run's rules on its
// output, what vsdiag-run makes of each line in turn. The loop leaves unjudged the
// lines in which find_marker sees no marker, so that must never miss one
// that rewrite_line would act on, and takes a marker's line to start where
// find_marker says the last line feed before it is.
//
// Input layout: byte 0 picks the line bound, bytes 1 to 8 the read sizes,
// byte 9 the most bytes one write takes, byte 10 the read buffer's size;
// the rest is the build output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filter.h"
#include "fuzz_check.h"
#include "marker_search.h"
#include "memory_io.h"
#include "rules_model.h"
#include "rewrite.h"

namespace {

// find_marker against the plain definition: the first place that starts a
// whole marker, or that starts one cut short by the end of the text, and
// the last line feed before it, and after a whole one the next line feed.
void check_find_marker(std::string_view text, std::size_t from) {
  std::size_t expected = text.size();
  bool cut_short = false;
  std::size_t line_start = from;
  for (std::size_t i = from; i < text.size() && expected == text.size(); ++i) {
    for (const std::string_view marker : {std::string_view(": warning:"), std::string_view(": error:")}) {
      const std::string_view here = text.substr(i, marker.size());
      if (here == marker || (here.size() < marker.size() && marker.substr(0, here.size()) == here)) {
        expected = i;
        cut_short = here.size() < marker.size();
        break;
      }
    }
    if (expected == text.size() && text[i] == '\n') line_start = i + 1;
  }
  const marker_scan scan = find_marker(text, from);
  FUZZ_REQUIRE(scan.position == expected);
  FUZZ_REQUIRE(scan.cut_short == cut_short);
  FUZZ_REQUIRE(scan.line_start == line_start);
  const bool whole = expected < text.size() && !cut_short;
  const std::size_t line_end = whole ? text.find('\n', expected) : std::string_view::npos;
  FUZZ_REQUIRE(scan.line_end == (line_end == std::string_view::npos ? text.size() : line_end));
}

// Every line that rewrite_line rewrites holds a whole marker in its judged
// bytes.
void check_rewritten_lines_hold_markers(std::string_view input, std::size_t bound) {
  while (!input.empty()) {
    const std::size_t nl = input.find('\n');
    const std::size_t size = nl == std::string_view::npos ? input.size() : nl + 1;
    const std::string_view judged = input.substr(0, size < bound ? size : bound);
    if (rewrite_line(judged).kind != line_kind::pass_through) {
      const marker_scan scan = find_marker(judged, 0);
      FUZZ_REQUIRE(scan.position < judged.size() && !scan.cut_short);
    }
    input.remove_prefix(size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t header = 11;
  if (size < header) return 0;
  // Small bounds reach the long-line path with short inputs.
  filter_sizes sizes;
  sizes.bound = data[0] >= 192 ? line_bound : 1 + data[0] % 96;
  sizes.read_size = 1 + data[10] % 128;
  std::vector<std::size_t> read_sizes;
  for (std::size_t i = 1; i <= 8; ++i) read_sizes.push_back(1 + data[i]);
  const std::size_t write_limit = 1 + data[9];
  const std::string input(reinterpret_cast<const char*>(data) + header, size - header);

  memory_io whole(input);
  const int whole_status = run_filter(whole, sizes);

  memory_io split(input);
  split.read_sizes = read_sizes;
  split.write_limit = write_limit;
  const int split_status = run_filter(split, sizes);

  bool error_seen = false;
  const std::string expected = expected_output(input, &error_seen, sizes.bound);
  FUZZ_REQUIRE(whole.output == expected);
  FUZZ_REQUIRE(split.output == expected);
  FUZZ_REQUIRE(whole_status == (error_seen ? 1 : 0));
  FUZZ_REQUIRE(split_status == whole_status);
  FUZZ_REQUIRE(whole.complaints.empty() && split.complaints.empty());
  FUZZ_REQUIRE(whole.input_used_up() && split.input_used_up());

  memory_io listed(input);
  listed.read_sizes = read_sizes;
  listed.write_limit = write_limit;
  build_rules rules(directory_tracker("/home", false, no_file), rule_messages(catalog_languages()));
  filter_sizes listed_sizes = sizes;
  listed_sizes.flush_size = 1 + data[1] % 200;
  const int listed_status = run_filter_with_rules(listed, rules, listed_sizes);
  bool listed_error_seen = false;
  build_rules expected_rules(directory_tracker("/home", false, no_file), rule_messages(catalog_languages()));
  FUZZ_REQUIRE(listed.output == expected_run_output(input, expected_rules, &listed_error_seen, sizes.bound));
  FUZZ_REQUIRE(listed_status == (listed_error_seen ? 1 : 0));

  check_find_marker(input, 0);
  check_find_marker(input, data[1] % (input.size() + 1));
  check_rewritten_lines_hold_markers(input, sizes.bound);
  return 0;
}
