// Stands in for make in the recipe and vsdiag-run tests: writes the
// captured build log named by VSDIAG_STAND_IN_LOG to standard error, byte
// for byte, and ends as VSDIAG_STAND_IN_STATUS says: a number is the exit
// status (negative ones too, for Windows), SIGINT or SIGTERM kills it by
// that signal. Standard error, not standard output, so that a recipe that
// forgets 2>&1 shows nothing to vsdiag and fails its test.
//
// Optional settings:
//   VSDIAG_STAND_IN_ARGUMENTS=1  first writes each argument to standard
//                                output as "argument: <argument>" on a line,
//                                and on Windows the raw command line as
//                                "command line: <line>"
//   VSDIAG_STAND_IN_PACED=1      reads one line of standard input before
//                                each line of the log, so that a test
//                                decides when each line is written
// Its arguments change nothing else.
#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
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

bool switched_on(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void write_arguments(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) std::printf("argument: %s\n", argv[i]);
#ifdef _WIN32
  // UTF-8, as the tests write their arguments.
  const wchar_t* line = GetCommandLineW();
  const int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  char* bytes = static_cast<char*>(std::malloc(static_cast<std::size_t>(n)));
  WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, n, nullptr, nullptr);
  std::printf("command line: %s\n", bytes);
  std::free(bytes);
#endif
  std::fflush(stdout);
}

// Waits for the test's go-ahead: one line on standard input.
void wait_for_go_ahead() {
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
  }
}

int end_as_told(const char* status) {
  for (const int sig : {SIGINT, SIGTERM}) {
    if (std::strcmp(status, sig == SIGINT ? "SIGINT" : "SIGTERM") == 0) {
      std::signal(sig, SIG_DFL);
      std::raise(sig);
    }
  }
  return std::atoi(status);
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);  // the log's bytes, with no CR added
#endif
  if (switched_on("VSDIAG_STAND_IN_ARGUMENTS")) write_arguments(argc, argv);
  std::FILE* log = std::fopen(setting("VSDIAG_STAND_IN_LOG"), "rb");
  if (log == nullptr) {
    std::perror("make stand-in: the log");
    return 127;
  }
  if (switched_on("VSDIAG_STAND_IN_PACED")) {
    char line[65536];
    while (wait_for_go_ahead(), std::fgets(line, sizeof line, log) != nullptr) {
      std::fputs(line, stderr);
      std::fflush(stderr);
    }
  } else {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, log)) > 0) std::fwrite(buffer, 1, n, stderr);
  }
  std::fclose(log);
  std::fflush(stderr);
  return end_as_told(setting("VSDIAG_STAND_IN_STATUS"));
}
