// Writes a build log of the given size in MiB (default 100) to standard
// output; the same size always gives the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log_generator.h"

int main(int argc, char** argv) {
  const double mib = argc > 1 ? std::atof(argv[1]) : 100.0;
  const auto target = static_cast<std::size_t>(mib * 1024 * 1024);
  log_generator generator(20261220);
  std::string block;
  std::size_t written = 0;
  while (written < target) {
    block.clear();
    generator.append_block(block);
    if (written + block.size() > target && written > 0) break;
    if (std::fwrite(block.data(), 1, block.size(), stdout) != block.size()) return 2;
    written += block.size();
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}
