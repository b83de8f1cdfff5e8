// A deterministic generator of build output shaped like what make, GCC and
// Clang print for a large C++ project.
#ifndef VSDIAG_BENCH_LOG_GENERATOR_H_
#define VSDIAG_BENCH_LOG_GENERATOR_H_

#include <cstdint>
#include <string>

class log_generator {
 public:
  explicit log_generator(std::uint64_t seed = 1) : state_(seed | 1) {}
  /// Appends the next group of lines (a compile step, a diagnostic with its
  /// source excerpt, make's own chatter) to `out`; every line ends in '\n'.
  void append_block(std::string& out);

 private:
  std::uint64_t next();
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  const char* pick(const char* const* words, std::size_t count) { return words[below(count)]; }
  std::string source_file();
  std::string header_file();
  std::string type_name(int depth);
  void compile_command(std::string& out, const std::string& file);
  void diagnostic(std::string& out, const std::string& file);
  void excerpt(std::string& out, std::size_t line, std::size_t column);

  std::uint64_t state_;
  std::size_t progress_ = 0;
};

#endif  // VSDIAG_BENCH_LOG_GENERATOR_H_
