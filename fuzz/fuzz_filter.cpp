// The filter loop in memory: however the input is split into reads and the
// output into writes, it writes what rewrite_line makes of each line in
// turn, and exits with the same status.
//
// Input layout: byte 0 picks the line bound, bytes 1 to 8 the read sizes,
// byte 9 the most bytes one write takes, byte 10 the read buffer's size;
// the rest is the build output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "filter.h"
#include "fuzz_check.h"
#include "memory_io.h"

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
  return 0;
}
