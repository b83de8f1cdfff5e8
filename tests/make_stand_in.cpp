// Stands in for make in the recipe and vsdiag-run tests: writes the
// captured build log named by VSDIAG_STAND_IN_LOG to standard error, byte
// for byte, and ends as VSDIAG_STAND_IN_STATUS says: a number is the exit
// status (negative ones too, for Windows), SIGINT or SIGTERM kills it by
// that signal. Standard error, not standard output, so that a recipe that
// forgets 2>&1 shows nothing to vsdiag and fails its test.
//
// As a compiler (gcc.exe, g++.exe and c++.exe are copies of it in the
// Windows consumer tests), VSDIAG_STAND_IN_REPLAY names a folder instead:
// for each argument whose file name F has a FOLDER/F.log, it writes that log
// to standard error as a Windows compiler does (in text mode, so each line
// ends in CR LF there) and ends with the status in FOLDER/F.status; the
// first failing file's status wins, and no such argument is status 127.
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
#include <string>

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

int no_log() {
  std::perror("make stand-in: the log");
  return 127;
}

// Copies the file at PATH to OUT; false when it does not open.
bool copy_file(const std::string& path, std::FILE* out) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
  std::fclose(in);
  return true;
}

// The status recorded in PATH, or 127 when it holds none.
int recorded_status(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  int status = 127;
  if (in != nullptr) {
    if (std::fscanf(in, "%d", &status) != 1) status = 127;
    std::fclose(in);
  }
  return status;
}

// The compiler's part: what was captured for each source file named.
int replay_compilations(const char* folder, int argc, char* argv[]) {
  bool replayed = false;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::string stem = std::string(folder) + "/" + argument.substr(argument.find_last_of("/\\") + 1);
    if (!copy_file(stem + ".log", stderr)) continue;
    const int file_status = recorded_status(stem + ".status");
    if (status == 0) status = file_status;
    replayed = true;
  }
  if (replayed) return status;
  std::fprintf(stderr, "compiler stand-in: nothing captured for these arguments\n");
  return 127;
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
  if (const char* folder = std::getenv("VSDIAG_STAND_IN_REPLAY")) return replay_compilations(folder, argc, argv);
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);  // the log's bytes, with no CR added
#endif
  if (switched_on("VSDIAG_STAND_IN_ARGUMENTS")) write_arguments(argc, argv);
  const char* log_path = setting("VSDIAG_STAND_IN_LOG");
  if (switched_on("VSDIAG_STAND_IN_PACED")) {
    std::FILE* log = std::fopen(log_path, "rb");
    if (log == nullptr) return no_log();
    char line[65536];
    while (wait_for_go_ahead(), std::fgets(line, sizeof line, log) != nullptr) {
      std::fputs(line, stderr);
      std::fflush(stderr);
    }
    std::fclose(log);
  } else if (!copy_file(log_path, stderr)) {
    return no_log();
  }
  std::fflush(stderr);
  return end_as_told(setting("VSDIAG_STAND_IN_STATUS"));
}
