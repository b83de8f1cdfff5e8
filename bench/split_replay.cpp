// Runs the filter loop in memory over each input file, or over generated
// inputs, with many splits of the input into reads and many line bounds,
// and prints one line per run: the status, the output's size and a hash of
// it. Built against two versions of vsdiag's sources (bench/differential.sh
// does both), it shows whether they write the same for every input and
// every split.
//   split_replay FILE...
//   split_replay --generate SEED COUNT
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "filter.h"
#include "memory_io.h"

namespace {

std::uint64_t fnv1a(const std::string& s) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return h;
}

// Every run of one input: reads of fixed sizes across the SSE2 block and
// round edges, reads of random sizes, and small line bounds.
void replay(const std::string& name, const std::string& input, std::uint32_t seed) {
  struct setup {
    std::size_t bound, read_size;
    std::vector<std::size_t> reads;
  };
  std::vector<setup> setups;
  for (std::size_t r : {0, 1, 2, 3, 7, 15, 16, 17, 63, 64, 65, 127, 128, 129, 1000, 4096})
    setups.push_back({line_bound, 1024 * 1024, r ? std::vector<std::size_t>{r} : std::vector<std::size_t>{}});
  std::mt19937 random(seed);
  for (int k = 0; k < 4; ++k) {
    std::vector<std::size_t> reads;
    const std::size_t most = k < 2 ? 40 : 9000;
    for (int i = 0; i < 64; ++i) reads.push_back(std::uniform_int_distribution<std::size_t>(1, most)(random));
    setups.push_back({line_bound, 1024 * 1024, reads});
  }
  for (std::size_t bound : {1, 9, 16, 17, 64, 100})
    for (std::size_t read_size : {1, 7, 64, 128})
      setups.push_back({bound, read_size, {}});
  for (const setup& s : setups) {
    memory_io io(input);
    io.read_sizes = s.reads;
    filter_sizes sizes;
    sizes.bound = s.bound;
    sizes.read_size = s.read_size;
    const int status = run_filter(io, sizes);
    std::printf("%s bound %zu read %zu first %zu: status %d, %zu bytes, %016llx\n", name.c_str(), s.bound,
                s.read_size, s.reads.empty() ? 0 : s.reads[0], status, io.output.size(),
                static_cast<unsigned long long>(fnv1a(io.output)));
  }
}

// An input made of the pieces that the rule and the search turn on.
std::string generated_input(std::mt19937& random) {
  static const std::string pieces[] = {
      ": warning:", ": error:", ": warnin", ": err", ": ", ":", "::", "\n", "\r\n", "a.c", "C:\\x\\y.c",
      "C:/x.c", "12", "0", "-3", "+7", " ", "\t", "x", "note", "fatal error", "collect2: error: ld",
      std::string(70, 'p'), "In file included from a.h:1:", std::string(1, '\0')};
  std::string s;
  const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 300)(random);
  for (std::size_t i = 0; i < n; ++i)
    s += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--generate") {
    std::mt19937 random(static_cast<std::uint32_t>(std::stoul(argv[2])));
    const unsigned long count = std::stoul(argv[3]);
    std::size_t bytes = 0;
    for (unsigned long i = 0; i < count; ++i) {
      const std::string input = generated_input(random);
      bytes += input.size();
      replay("generated-" + std::to_string(i), input, static_cast<std::uint32_t>(i));
    }
    std::fprintf(stderr, "%lu generated inputs, %zu bytes\n", count, bytes);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    replay(argv[i], input, static_cast<std::uint32_t>(i));
  }
  return 0;
}
