// rewrite_line over the generator's line mix: time per line and bytes per
// second.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "log_generator.h"
#include "rewrite.h"

namespace {

// The views in lines point into text, so text must not change once they are made, and a copy's
// views would still point into the original.
struct line_mix {
  std::string text;
  std::vector<std::string_view> lines;
  line_mix() {
    log_generator generator(20261220);
    while (text.size() < (8u << 20)) generator.append_block(text);
    std::string_view rest = text;
    while (!rest.empty()) {
      // Counts on the line feed that ends each generated line: without one, npos + 1 is 0 and the
      // loop would not advance.
      const std::size_t n = rest.find('\n') + 1;
      lines.push_back(rest.substr(0, n));
      rest.remove_prefix(n);
    }
  }
};

void BM_RewriteLine(benchmark::State& state) {
  // Static, so the text is generated once, ahead of the timed loop, and further calls of the
  // benchmark reuse it.
  static const line_mix mix;
  std::size_t rewritten = 0;
  for (auto _ : state) {
    for (std::string_view line : mix.lines) {
      const rewrite_result r = rewrite_line(line);
      rewritten += r.kind != line_kind::pass_through;
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mix.lines.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mix.text.size()));
  state.counters["rewritten_share"] =
      static_cast<double>(rewritten) / static_cast<double>(state.iterations() * mix.lines.size());
}
BENCHMARK(BM_RewriteLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
