// vsdiag-run.exe and the ends of a build: a console's Ctrl+Break, which
// the command dies of while vsdiag-run passes on what it printed and says
// how it ended, and vsdiag-run itself killed, which ends the command's
// whole process tree. For the event the test holds the console; vsdiag-run
// and the make stand-in run in a process group of their own, so that the
// event reaches them and not the test. Ctrl+C itself cannot be sent to one
// group alone (a new group starts with it ignored); Ctrl+Break takes the
// same way through the handlers.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "build_dir_win32.h"

namespace {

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

TEST(WindowsRun, CtrlBreakEndsTheCommandAndIsReported) {
  // A console of its own, or the one it has (AllocConsole then says so).
  if (!AllocConsole() && GetLastError() != ERROR_ACCESS_DENIED)
    GTEST_SKIP() << "no console to send the event in: error " << GetLastError();
  const std::string dir = build_dir();
  const std::string log = dir + "run_win32_test.log";
  std::ofstream(log, std::ios::binary) << "a.c:1:2: warning: w\nmake: Entering directory\n";
  SetEnvironmentVariableA("VSDIAG_STAND_IN_LOG", log.c_str());
  SetEnvironmentVariableA("VSDIAG_STAND_IN_STATUS", "0");
  SetEnvironmentVariableA("VSDIAG_STAND_IN_PACED", "1");

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  ASSERT_TRUE(CreatePipe(&in_read, &in_write, &inherit, 0));
  ASSERT_TRUE(CreatePipe(&out_read, &out_write, &inherit, 0));
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string command = "\"" + dir + "vsdiag-run.exe\" \"" + dir + "tests\\make_stand_in.exe\" -k";
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                             nullptr, nullptr, &startup, &child));
  CloseHandle(in_read);
  CloseHandle(out_write);

  // The first line must be out, so that the command is running and waits
  // for the next go-ahead, when the event comes.
  ASSERT_TRUE(write_line(in_write, "go\n"));
  EXPECT_EQ(read_line(out_read), "a.c(1) : warning: w\n");
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.dwProcessId) != 0;
  const DWORD why_not = GetLastError();
  std::string rest;
  if (sent) rest = read_line(out_read);
  // The end of the input lets the stand-in finish when no event came.
  CloseHandle(in_write);
  for (std::string line; !(line = read_line(out_read)).empty();) rest += line;
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  for (HANDLE h : {out_read, child.hProcess, child.hThread}) CloseHandle(h);
  DeleteFileA(log.c_str());
  // Wine 8 sends no console events to a process group.
  if (!sent) GTEST_SKIP() << "GenerateConsoleCtrlEvent failed: error " << why_not;

  EXPECT_EQ(rest, "vsdiag-run(1) : error: \"" + dir +
                      "tests\\make_stand_in.exe\" -k exited with status -1073741510 (0xC000013A)\n");
  EXPECT_EQ(status, 1u);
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
  const std::string dir = build_dir();
  const std::string log = dir + "run_win32_kill_test.log";
  std::ofstream(log, std::ios::binary) << "a.c:1:2: warning: w\nmake: Entering directory\n";
  SetEnvironmentVariableA("VSDIAG_STAND_IN_LOG", log.c_str());
  SetEnvironmentVariableA("VSDIAG_STAND_IN_STATUS", "0");
  SetEnvironmentVariableA("VSDIAG_STAND_IN_PACED", "1");

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  ASSERT_TRUE(CreatePipe(&in_read, &in_write, &inherit, 0));
  ASSERT_TRUE(CreatePipe(&out_read, &out_write, &inherit, 0));
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // cmd.exe starts the stand-in: the command and a process it started.
  std::string command = "\"" + dir + "vsdiag-run.exe\" cmd /c \"\"" + dir + "tests\\make_stand_in.exe\" -k\"";
  PROCESS_INFORMATION run{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &run));
  CloseHandle(in_read);
  CloseHandle(out_write);

  // With the first line out, both run and the stand-in waits for more.
  ASSERT_TRUE(write_line(in_write, "go\n"));
  EXPECT_EQ(read_line(out_read), "a.c(1) : warning: w\n");
  std::vector<HANDLE> tree;
  for (const DWORD shell : children_of(run.dwProcessId)) {
    for (const DWORD id : children_of(shell)) tree.push_back(OpenProcess(SYNCHRONIZE, FALSE, id));
    tree.push_back(OpenProcess(SYNCHRONIZE, FALSE, shell));
  }
  EXPECT_EQ(tree.size(), 2u) << "the command and the stand-in it started";

  ASSERT_TRUE(TerminateProcess(run.hProcess, 9));
  WaitForSingleObject(run.hProcess, INFINITE);
  for (HANDLE process : tree) {
    ASSERT_NE(process, nullptr);
    // A generous bound, for a hang only: each ends as soon as run does.
    EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
    CloseHandle(process);
  }
  for (HANDLE h : {in_write, out_read, run.hProcess, run.hThread}) CloseHandle(h);
  DeleteFileA(log.c_str());
}

}  // namespace
