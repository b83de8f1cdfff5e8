// vsdiag-run.exe and the ends of a build: a console's Ctrl+Break, which
// the command dies of while vsdiag-run passes on what it printed and says
// how it ended, and vsdiag-run itself killed, which ends the command's
// whole process tree. For the event the test holds the console; vsdiag-run
// and the make stand-in run in a process group of their own, so that the
// event reaches them and not the test. Ctrl+C itself cannot be sent to one
// group alone (a new group starts with it ignored); Ctrl+Break takes the
// same way through the handlers. The later tests deliver the events to
// vsdiag-run alone, before and after the command's end, and the last ones
// check that the command inherits none of vsdiag-run's own handles, with
// handle_probe as the command, whatever standard input vsdiag-run has.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "build_dir_win32.h"

namespace {

// How a cancelled run ends, as a console program that Ctrl+C ends does.
constexpr DWORD cancelled_status = 0xC000013A;

// Reads one line, its line feed included, or what there is at the end.
std::string read_line(HANDLE h) {
  std::string line;
  char c;
  DWORD n = 0;
  while (ReadFile(h, &c, 1, &n, nullptr) && n == 1) {
    line.push_back(c);
    if (c == '\n') break;
  }
  return line;
}

bool write_line(HANDLE h, const std::string& line) {
  DWORD n = 0;
  return WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr) && n == line.size();
}

// vsdiag-run.exe started with `arguments`, the stand-in's settings for a
// paced two-line log in the environment, and pipes to its standard input
// and from its standard output; `flags` go to CreateProcess.
class paced_run {
 public:
  paced_run(const std::string& arguments, DWORD flags) : paced_run() { start(arguments, flags); }
  // A log of each test process's own: ctest runs the tests of this file
  // side by side, and each run deletes its log at the end.
  paced_run() : log_(build_dir() + "run_win32_test." + std::to_string(GetCurrentProcessId()) + ".log") {
    std::ofstream(log_, std::ios::binary) << "a.c:1:2: warning: w\nmake: Entering directory\n";
    SetEnvironmentVariableA("VSDIAG_STAND_IN_LOG", log_.c_str());
    SetEnvironmentVariableA("VSDIAG_STAND_IN_STATUS", "0");
    SetEnvironmentVariableA("VSDIAG_STAND_IN_PACED", "1");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    CreatePipe(&in_read_, &in_, &inherit, 0);
    CreatePipe(&out_, &out_write_, &inherit, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    output_number_ = reinterpret_cast<std::uintptr_t>(out_write_);
  }
  /// Starts vsdiag-run, with `input` as its standard input where given.
  void start(const std::string& arguments, DWORD flags, const HANDLE* input = nullptr) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input != nullptr ? *input : in_read_;
    startup.hStdOutput = out_write_;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = "\"" + build_dir() + "vsdiag-run.exe\" " + arguments;
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                              &startup, &process_) != 0;
    CloseHandle(in_read_);
    CloseHandle(out_write_);
    in_read_ = out_write_ = nullptr;
  }
  ~paced_run() {
    for (HANDLE h : {in_, in_read_, out_, out_write_, process_.hProcess, process_.hThread})
      if (h != nullptr) CloseHandle(h);
    DeleteFileA(log_.c_str());
  }

  bool started() const { return started_; }
  const PROCESS_INFORMATION& process() const { return process_; }
  /// The number of vsdiag-run's standard output handle, which it inherited
  /// with the number it has here.
  std::uintptr_t output_number() const { return output_number_; }
  bool go() { return write_line(in_, "go\n"); }
  std::string read() { return read_line(out_); }
  /// The end of the input, which lets the stand-in finish.
  void close_input() {
    CloseHandle(in_);
    in_ = nullptr;
  }
  DWORD status() {
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }

 private:
  std::string log_;
  HANDLE in_ = nullptr;
  HANDLE in_read_ = nullptr;  // vsdiag-run's ends, until it has them
  HANDLE out_ = nullptr;
  HANDLE out_write_ = nullptr;
  std::uintptr_t output_number_ = 0;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

TEST(WindowsRun, CtrlBreakEndsTheCommandAndIsReported) {
  // A console of its own, or the one it has (AllocConsole then says so).
  if (!AllocConsole() && GetLastError() != ERROR_ACCESS_DENIED)
    GTEST_SKIP() << "no console to send the event in: error " << GetLastError();
  const std::string stand_in = "\"" + build_dir() + "tests\\make_stand_in.exe\" -k";
  paced_run run(stand_in, CREATE_NEW_PROCESS_GROUP);
  ASSERT_TRUE(run.started());

  // The first line must be out, so that the command is running and waits
  // for the next go-ahead, when the event comes.
  ASSERT_TRUE(run.go());
  EXPECT_EQ(run.read(), "a.c(1,2) : warning: w\n");
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, run.process().dwProcessId) != 0;
  const DWORD why_not = GetLastError();
  std::string rest;
  if (sent) rest = run.read();
  // The end of the input lets the stand-in finish when no event came.
  run.close_input();
  for (std::string line; !(line = run.read()).empty();) rest += line;
  const DWORD status = run.status();
  // Wine 8 sends no console events to a process group.
  if (!sent) GTEST_SKIP() << "GenerateConsoleCtrlEvent failed: error " << why_not;

  EXPECT_EQ(rest, "vsdiag-run: error: " + stand_in +
                      " was cancelled by Ctrl+Break: it exited with status -1073741510 (0xC000013A)\n");
  EXPECT_EQ(status, cancelled_status);
}

// The IDs of the running processes that `parent` started.
std::vector<DWORD> children_of(DWORD parent) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ParentProcessID == parent) found.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

TEST(WindowsRun, KillingVsdiagRunEndsTheCommandTree) {
  // cmd.exe starts the stand-in: the command and a process it started.
  paced_run run("cmd /c \"\"" + build_dir() + "tests\\make_stand_in.exe\" -k\"", 0);
  ASSERT_TRUE(run.started());
  // With the first line out, both run and the stand-in waits for more.
  ASSERT_TRUE(run.go());
  EXPECT_EQ(run.read(), "a.c(1,2) : warning: w\n");
  std::vector<HANDLE> tree;
  for (const DWORD shell : children_of(run.process().dwProcessId)) {
    for (const DWORD id : children_of(shell)) tree.push_back(OpenProcess(SYNCHRONIZE, FALSE, id));
    tree.push_back(OpenProcess(SYNCHRONIZE, FALSE, shell));
  }
  EXPECT_EQ(tree.size(), 2u) << "the command and the stand-in it started";

  ASSERT_TRUE(TerminateProcess(run.process().hProcess, 9));
  run.status();
  for (HANDLE process : tree) {
    ASSERT_NE(process, nullptr);
    // A generous bound, for a hang only: each ends as soon as run does.
    EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
    CloseHandle(process);
  }
}

// Killed as soon as its command exists, before vsdiag-run could have put
// it in a job afterwards: the command must end all the same, as it is in
// the job from its creation. A race in the old order: many rounds.
TEST(WindowsRun, KillingVsdiagRunAtOnceEndsTheCommand) {
  // Wine 8's wineserver crashes in this test (seen with Debian's 8.0, the
  // command created in its job and vsdiag-run ended before it resumed it),
  // and every test after it in the prefix with it: it runs on Windows.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr)
    GTEST_SKIP() << "Wine's wineserver crashes when vsdiag-run is ended before its command first runs";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    paced_run run("\"" + build_dir() + "tests\\make_stand_in.exe\" -k", 0);
    ASSERT_TRUE(run.started());
    std::vector<DWORD> command;
    // A bound on the looks for a hang only.
    for (int i = 0; i < 1000000 && command.empty(); ++i) command = children_of(run.process().dwProcessId);
    ASSERT_EQ(command.size(), 1u);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, command[0]);
    ASSERT_TRUE(TerminateProcess(run.process().hProcess, 9));
    run.status();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0) << "the command runs on";  // a bound for a hang only
    TerminateProcess(process, 1);
    CloseHandle(process);
  }
}

// The routine that the console starts a thread at, in each process it
// sends an event to, to run the handlers; null when it is not exported.
LPTHREAD_START_ROUTINE ctrl_routine() {
  for (const char* module : {"kernelbase.dll", "kernel32.dll"}) {
    const HMODULE loaded = GetModuleHandleA(module);
    const FARPROC routine = loaded != nullptr ? GetProcAddress(loaded, "CtrlRoutine") : nullptr;
    if (routine != nullptr) return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine));
  }
  return nullptr;
}

// Delivers a console's `event` to `process` alone, as the console itself
// delivers one. Unlike GenerateConsoleCtrlEvent it reaches no other
// process (here, none that holds the output), and it runs under Wine too.
bool deliver_console_event(HANDLE process, DWORD event) {
  // The routine takes the event as its one argument.
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, ctrl_routine(),
                                     reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, 60000);  // a bound for a hang only
  CloseHandle(thread);
  return true;
}

struct console_event {
  DWORD event;
  const char* name;
};
constexpr console_event console_events[] = {{CTRL_C_EVENT, "Ctrl+C"}, {CTRL_BREAK_EVENT, "Ctrl+Break"}};

TEST(WindowsRun, ConsoleEventWhileTheCommandRunsIsOutlived) {
  if (ctrl_routine() == nullptr) GTEST_SKIP() << "CtrlRoutine is not exported";
  for (const console_event& e : console_events) {
    SCOPED_TRACE(e.name);
    paced_run run("\"" + build_dir() + "tests\\make_stand_in.exe\" -k", 0);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.go());
    EXPECT_EQ(run.read(), "a.c(1,2) : warning: w\n");
    // The command waits for its next go-ahead, so it runs.
    ASSERT_TRUE(deliver_console_event(run.process().hProcess, e.event));
    ASSERT_TRUE(run.go());
    EXPECT_EQ(run.read(), "make: Entering directory\n");
    run.close_input();
    // The command ended with status 0, but the build was cancelled.
    EXPECT_EQ(run.read(), "vsdiag-run: error: \"" + build_dir() + "tests\\make_stand_in.exe\" -k was cancelled by " +
                              e.name + ": it exited with status 0\n");
    EXPECT_EQ(run.status(), cancelled_status);
  }
}

TEST(WindowsRun, ConsoleEventAfterTheCommandEndedEndsTheRun) {
  if (ctrl_routine() == nullptr) GTEST_SKIP() << "CtrlRoutine is not exported";
  // Far more than a pipe to the test holds: vsdiag-run still has most of
  // it to pass on, and waits to write it, when the event comes.
  const int lines = 1000;
  const std::string big = build_dir() + "run_win32_test." + std::to_string(GetCurrentProcessId()) + ".big.log";
  {
    std::ofstream out(big, std::ios::binary);
    for (int i = 0; i < lines; ++i) out << "a.c:1:2: warning: w\n";
  }
  for (const console_event& e : console_events) {
    SCOPED_TRACE(e.name);
    // cmd.exe writes the log, starts the stand-in in the background and
    // exits 0; the stand-in holds the output open, waiting for a go-ahead.
    const std::string command = "cmd /c type \"" + big + "\" & start \"\" /b \"" + build_dir() +
                                "tests\\make_stand_in.exe\" -k";
    paced_run run(command, 0);
    ASSERT_TRUE(run.started());
    // A first line out: the command has started. It is vsdiag-run's only
    // child; what is gone has ended.
    const std::string rewritten = "a.c(1,2) : warning: w\n";
    int passed_on = run.read() == rewritten ? 1 : 0;
    ASSERT_EQ(passed_on, 1);
    for (const DWORD id : children_of(run.process().dwProcessId)) {
      HANDLE shell = OpenProcess(SYNCHRONIZE, FALSE, id);
      if (shell == nullptr) continue;
      EXPECT_EQ(WaitForSingleObject(shell, 60000), WAIT_OBJECT_0);  // a bound for a hang only
      CloseHandle(shell);
    }
    ASSERT_TRUE(deliver_console_event(run.process().hProcess, e.event));
    // All that the command wrote comes through; then only the added line
    // is left, and vsdiag-run ends without waiting for the stand-in.
    while (passed_on < lines && run.read() == rewritten) ++passed_on;
    const bool ended = WaitForSingleObject(run.process().hProcess, 60000) == WAIT_OBJECT_0;
    // The end of the input lets the stand-in finish, and the output end.
    run.close_input();
    std::string rest;
    for (std::string line; !(line = run.read()).empty();) rest += line;
    EXPECT_EQ(passed_on, lines);
    EXPECT_TRUE(ended) << "vsdiag-run waited for the output's end";
    EXPECT_EQ(rest, "vsdiag-run: error: " + command + " was cancelled by " + e.name +
                        ": it exited with status 0, its output still open\n");
    EXPECT_EQ(run.status(), cancelled_status);
  }
  DeleteFileA(big.c_str());
}

std::string handle_probe() { return "\"" + build_dir() + "tests\\handle_probe.exe\""; }

// The command gets only its standard input and the pipe's input end: no
// handle of vsdiag-run's own, the caller's pipe that is its standard
// output above all.
TEST(WindowsRun, TheCommandCannotWriteAroundTheFilter) {
  paced_run run;
  // The number that vsdiag-run's standard output has in vsdiag-run, which
  // the command would have too had it inherited it.
  run.start(handle_probe() + " write " + std::to_string(run.output_number()) + " \"a.c:1:2: error: direct\"", 0);
  ASSERT_TRUE(run.started());
  run.close_input();
  std::string out;
  for (std::string line; !(line = run.read()).empty();) out += line;
  EXPECT_EQ(out, "") << "neither around the filter nor through it";
  EXPECT_EQ(run.status(), 0u);
}

// Waits for each process that `parent` started and that still runs.
void wait_for_children(DWORD parent) {
  for (const DWORD id : children_of(parent)) {
    HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (child == nullptr) continue;
    EXPECT_EQ(WaitForSingleObject(child, 60000), WAIT_OBJECT_0);  // a bound for a hang only
    CloseHandle(child);
  }
}

TEST(WindowsRun, AServerLeftRunningDoesNotHoldTheCallersOutput) {
  // The command starts a server, its standard handles on NUL, that waits
  // for the test's go-ahead, and exits. The caller's output must end with
  // vsdiag-run, while the server still waits: by itself when the server
  // holds none of the command's output, at Ctrl+C when it holds it too.
  const struct {
    const char* name;
    const char* serve;
    bool holds_command_output;
  } cases[] = {
      {"the server holds none of the command's output", " own", false},
      {"the server holds the command's output", "", true},
  };
  const std::string event = "vsdiag-test-server-" + std::to_string(GetCurrentProcessId());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.holds_command_output && ctrl_routine() == nullptr) {
      std::printf("skipped: %s: CtrlRoutine is not exported\n", c.name);
      continue;
    }
    HANDLE go_ahead = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    ASSERT_NE(go_ahead, nullptr);
    const std::string command = handle_probe() + " serve " + event + c.serve;
    paced_run run(command, 0);
    ASSERT_TRUE(run.started());
    run.close_input();
    const std::string started = run.read();
    ASSERT_EQ(started.rfind("server started: ", 0), 0u) << started;
    HANDLE server = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(started.substr(16)));
    ASSERT_NE(server, nullptr);
    if (c.holds_command_output) {
      wait_for_children(run.process().dwProcessId);
      ASSERT_TRUE(deliver_console_event(run.process().hProcess, CTRL_C_EVENT));
    }
    // The rest, to the output's end, on a thread of its own: should the
    // server hold the output, the test's go-ahead ends it.
    HANDLE rest_read = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::string rest;
    std::thread reader([&] {
      for (std::string line; !(line = run.read()).empty();) rest += line;
      SetEvent(rest_read);
    });
    const bool ended_first = WaitForSingleObject(rest_read, 60000) == WAIT_OBJECT_0;  // a bound for a hang only
    const bool server_waited = WaitForSingleObject(server, 0) == WAIT_TIMEOUT;
    SetEvent(go_ahead);
    reader.join();
    EXPECT_TRUE(ended_first) << "the caller's output stayed open until the server ended";
    EXPECT_TRUE(server_waited) << "the server did not outlive vsdiag-run";
    EXPECT_EQ(rest, c.holds_command_output
                        ? "vsdiag-run: error: " + command +
                              " was cancelled by Ctrl+C: it exited with status 0, its output still open\n"
                        : "");
    EXPECT_EQ(run.status(), c.holds_command_output ? cancelled_status : 0u);
    EXPECT_EQ(WaitForSingleObject(server, 60000), WAIT_OBJECT_0);  // a bound for a hang only
    for (HANDLE h : {server, rest_read, go_ahead}) CloseHandle(h);
  }
}

TEST(WindowsRun, TheCommandStartsWhateverStandardInputVsdiagRunHas) {
  // The handles that the command inherits may name only handles that
  // vsdiag-run holds and can pass on (Windows fails CreateProcess on any
  // other; Wine ignores them): here are the kinds it can be given.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE kept_read = nullptr, kept_write = nullptr;
  ASSERT_TRUE(CreatePipe(&kept_read, &kept_write, nullptr, 0));  // vsdiag-run inherits neither
  // A console of its own: under Wine the one a test starts with has no
  // input to open. Its standard handles stay what they were, the test's
  // output among them.
  HANDLE console_inherited = INVALID_HANDLE_VALUE, console_kept = INVALID_HANDLE_VALUE;
  const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE before[3];
  for (int i = 0; i < 3; ++i) before[i] = GetStdHandle(standard[i]);
  FreeConsole();
  const bool console = AllocConsole() != 0;
  for (int i = 0; i < 3; ++i) SetStdHandle(standard[i], before[i]);
  if (console) {
    console_inherited = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    console_kept = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  }
  const DWORD no_console = GetLastError();
  const struct {
    const char* name;
    HANDLE input;
  } cases[] = {
      {"a pipe it did not inherit", kept_read},
      {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
      {"none", nullptr},
      {"the console, inherited", console_inherited},
      {"the console, not inherited", console_kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).rfind("the console", 0) == 0 && c.input == INVALID_HANDLE_VALUE) {
      std::printf("skipped: %s: no console (error %lu)\n", c.name, no_console);
      continue;
    }
    paced_run run;
    // The whole log at once: the stand-in reads nothing.
    SetEnvironmentVariableA("VSDIAG_STAND_IN_PACED", "0");
    run.start("\"" + build_dir() + "tests\\make_stand_in.exe\" -k", 0, &c.input);
    ASSERT_TRUE(run.started());
    std::string out;
    for (std::string line; !(line = run.read()).empty();) out += line;
    EXPECT_EQ(out, "a.c(1,2) : warning: w\nmake: Entering directory\n");
    EXPECT_EQ(run.status(), 0u);
  }
  for (HANDLE h : {kept_read, kept_write, console_inherited, console_kept})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

}  // namespace
