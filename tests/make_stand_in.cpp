// Stands in for make in the recipe tests: writes the captured build log
// named by VSDIAG_STAND_IN_LOG to standard error, byte for byte, and exits
// with the status in VSDIAG_STAND_IN_STATUS. Its arguments (make's, such as
// -k) are ignored. Standard error, not standard output, so that a recipe
// that forgets 2>&1 shows nothing to vsdiag and fails its test.
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    std::fprintf(stderr, "make stand-in: %s is not set\n", name);
    std::exit(127);
  }
  return value;
}

}  // namespace

int main() {
#ifdef _WIN32
  _setmode(_fileno(stderr), _O_BINARY);  // the log's bytes, with no CR added
#endif
  std::FILE* log = std::fopen(setting("VSDIAG_STAND_IN_LOG"), "rb");
  if (log == nullptr) {
    std::perror("make stand-in: the log");
    return 127;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, log)) > 0) std::fwrite(buffer, 1, n, stderr);
  std::fclose(log);
  std::fflush(stderr);
  return std::atoi(setting("VSDIAG_STAND_IN_STATUS"));
}
