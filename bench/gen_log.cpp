// Writes benchmark input of the given size in MiB (default 100) to standard
// output; the same arguments always give the same bytes.
//   gen_log [SIZE_MIB [KIND [LENGTH]]]
//     build        build output of a large C++ project (the default)
//     diagnostics  every line a warning or an error
//     empty        empty lines only
//     plain80      80-byte lines without a diagnostic
//     long         lines longer than the 64 KiB bound, with markers before
//                  and beyond it
//     adversarial  lines full of ": " and near-miss markers, and exact
//                  markers in lines that are not diagnostics
//     length       LENGTH-byte diagnostic lines, each with an error marker
//                  near its start and colons and spaces all along
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log_generator.h"

namespace {

const char* const words[] = {"expected", "conversion", "template", "argument", "declared",
                             "candidate", "parameter", "overload", "implicit", "function"};

// Appends the next lines of `kind` to `out`; `n` counts the calls.
bool append_lines(const std::string& kind, std::size_t n, std::size_t length,
                  log_generator& build, std::string& out) {
  const std::string number = std::to_string(1 + n % 4999);
  const std::string file = "src/module_" + std::to_string(n % 37) + "/" + words[n % 10] + ".cpp";
  if (kind == "build") {
    build.append_block(out);
  } else if (kind == "diagnostics") {
    out += file + ":" + number + ":" + std::to_string(1 + n % 80) +
           (n % 4 ? ": warning: unused variable '" : ": error: use of undeclared identifier '") +
           words[(n / 10) % 10] + "' [-W" + words[n % 10] + "]\n";
  } else if (kind == "empty") {
    out.append(4096, '\n');
  } else if (kind == "plain80") {
    std::string line = "  CXX      " + file + " -> build/" + words[(n / 3) % 10] + "/objects/";
    while (line.size() < 79) line += words[(n + line.size()) % 10];
    line.resize(79);
    out += line + "\n";
  } else if (kind == "long") {
    std::string line = file + ":" + number + ":1: error: " + words[n % 10];
    while (line.size() < 100 * 1024) line += std::string(" ") + words[(n + line.size()) % 10];
    // Every other line has a warning marker too, but beyond the bound.
    if (n % 2) line += ": warning: beyond the bound";
    out += line + "\n";
  } else if (kind == "adversarial") {
    out += file + ":" + number + ": note: x: y: warnin: erro: error :error: Warning: ERROR: : : " +
           ":: error warning: " + words[n % 10] + ": :warning: ::error:: x:  error: :\n";
    out += "collect2: error: ld returned 1 exit status: warning: not a diagnostic\n";
    out += std::string("make: *** [Makefile:") + number + ": all] Error 1 : error: : warning:\n";
  } else if (kind == "length") {
    std::string line = file + ":" + number + ":5: error: ";
    while (line.size() + 1 < length) line += std::string(words[(n + line.size()) % 10]) + ": ";
    line.resize(length - 1);
    out += line + "\n";
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const double mib = argc > 1 ? std::atof(argv[1]) : 100.0;
  const std::string kind = argc > 2 ? argv[2] : "build";
  const std::size_t length = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1024;
  if (kind == "length" && length < 64) {
    std::fprintf(stderr, "gen_log: LENGTH must be at least 64\n");
    return 2;
  }
  const auto target = static_cast<std::size_t>(mib * 1024 * 1024);
  log_generator build(20261220);
  std::string block;
  std::size_t written = 0;
  for (std::size_t n = 0; written < target; ++n) {
    block.clear();
    if (!append_lines(kind, n, length, build, block)) {
      std::fprintf(stderr, "gen_log: unknown kind %s\n", kind.c_str());
      return 2;
    }
    if (written + block.size() > target && written > 0) break;
    if (std::fwrite(block.data(), 1, block.size(), stdout) != block.size()) return 2;
    written += block.size();
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}
