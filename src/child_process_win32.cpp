// The command on Windows: CreateProcessW with the command line as the user
// typed it, one inheritable pipe end as both output handles, and no other
// handle of this program's but its standard input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // __argc
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "system_io.h"

// Windows 10's, where older headers lack it.
#ifndef PROC_THREAD_ATTRIBUTE_JOB_LIST
#define PROC_THREAD_ATTRIBUTE_JOB_LIST 0x0002000D
#endif

namespace {

// The rest of this program's command line after its own name, which the C
// runtime takes as argv[0]: up to the first blank or tab outside double
// quotes, the quotes only toggling (no backslash rules for argv[0]). Then
// `options` more words, as the C runtime splits its arguments: a quote
// after an even number of backslashes toggles, after an odd one it is
// literal.
std::wstring_view after_program_name(std::wstring_view line, int options) {
  std::size_t i = 0;
  for (int word = 0; word <= options; ++word) {
    bool quoted = false;
    std::size_t backslashes = 0;
    for (; i < line.size(); ++i) {
      if (line[i] == L'"' && (word == 0 || backslashes % 2 == 0)) quoted = !quoted;
      else if (!quoted && (line[i] == L' ' || line[i] == L'\t')) break;
      backslashes = line[i] == L'\\' ? backslashes + 1 : 0;
    }
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  }
  return line.substr(i);
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// What the console handler shares with the reading thread; there is one
// command per process.
struct console_watch {
  SRWLOCK lock = SRWLOCK_INIT;
  HANDLE process = nullptr;  // the command, once started
  HANDLE reader = nullptr;   // the thread that reads its output
  bool reading = false;      // the reader is in, or about to enter, a read
  bool counting = false;     // the command's output is still being read
  const char* cancelled_by = nullptr;    // the first event while it was
  const char* interrupted_by = nullptr;  // the event that ended the reading
} watch;

// Cancels the reader's read, if it is in one; whether it was.
bool cancel_read() {
  AcquireSRWLockExclusive(&watch.lock);
  const bool reading = watch.reading;
  if (reading) CancelSynchronousIo(watch.reader);
  ReleaseSRWLockExclusive(&watch.lock);
  return reading;
}

// A console's Ctrl+C and Ctrl+Break go to every process attached to it,
// and the handler runs on a thread of its own. While the command runs,
// this program outlives them to pass on what it printed and say how it
// ended. Once the command has ended, only a process it started can hold
// the output open: the event then ends the reading, whose blocked ReadFile
// is cancelled until the reader has left it. Only a read is cancelled,
// never a write of what was read. A handler is not inherited, where
// SetConsoleCtrlHandler(NULL, TRUE) would make the command ignore Ctrl+C
// too.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  AcquireSRWLockExclusive(&watch.lock);
  const bool ended = watch.process != nullptr && WaitForSingleObject(watch.process, 0) == WAIT_OBJECT_0;
  const char* name = event == CTRL_C_EVENT ? "Ctrl+C" : "Ctrl+Break";
  if (watch.counting && watch.cancelled_by == nullptr) watch.cancelled_by = name;
  if (ended && watch.interrupted_by == nullptr) watch.interrupted_by = name;
  ReleaseSRWLockExclusive(&watch.lock);
  // A cancel that comes before the ReadFile starts finds nothing to cancel.
  while (ended && cancel_read()) Sleep(1);
  return TRUE;
}

// Marks the reader as in a read or out of it; false when the reading has
// been interrupted, and no read may start.
bool set_reading(bool reading) {
  AcquireSRWLockExclusive(&watch.lock);
  watch.reading = reading && watch.interrupted_by == nullptr;
  const bool interrupted = watch.interrupted_by != nullptr;
  ReleaseSRWLockExclusive(&watch.lock);
  return !interrupted;
}

std::string how_it_ended(DWORD code) {
  if (code == 0) return "";
  const auto status = static_cast<std::int32_t>(code);
  std::string words = "exited with status " + std::to_string(status);
  if (status < 0) {
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    words += std::string(" (") + hex + ")";
  }
  return words;
}

// A job that ends every process in it once its last handle is closed,
// which this program holds: should it be closed, cancelled or killed, the
// system ends the build. Null when none can be made.
HANDLE kill_on_close_job() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

void close_handle(HANDLE* h) {
  if (*h != nullptr) CloseHandle(*h);
  *h = nullptr;
}

// A copy of `h` that a child can inherit, or null where there is none to
// make: `h` is null, a pseudo-handle (INVALID_HANDLE_VALUE, a standard
// handle never set, is the current process's) or one this process does
// not hold, as when its parent did not let it inherit its standard input.
HANDLE inheritable_copy(HANDLE h) {
  if (h == nullptr || reinterpret_cast<INT_PTR>(h) < 0) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

// Whether `h` can be named in PROC_THREAD_ATTRIBUTE_HANDLE_LIST: a
// kernel handle's value is a multiple of four, where a console handle of
// Windows 7 and older has its two low bits set, and CreateProcess fails
// on a list that names one there.
bool listable(HANDLE h) { return h != nullptr && (reinterpret_cast<UINT_PTR>(h) & 3) != 3; }

// CreateProcessW for a process that inherits the `count` handles of
// `inherited`, all inheritable, and no other handle of this one; in `*job`
// from its creation when that is not null.
bool create_inheriting_only(wchar_t* line, DWORD flags, const STARTUPINFOW& startup, HANDLE* inherited,
                            std::size_t count, HANDLE* job, PROCESS_INFORMATION* started) {
  const DWORD attributes = job != nullptr ? 2 : 1;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, attributes, 0, &size);
  std::vector<char> storage(size);
  STARTUPINFOEXW extended{};
  extended.StartupInfo = startup;
  extended.StartupInfo.cb = sizeof extended;
  extended.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(extended.lpAttributeList, attributes, 0, &size)) return false;
  const bool created =
      UpdateProcThreadAttribute(extended.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                count * sizeof(HANDLE), nullptr, nullptr) &&
      (job == nullptr || UpdateProcThreadAttribute(extended.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST,
                                                   job, sizeof(HANDLE), nullptr, nullptr)) &&
      CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, flags | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                     nullptr, &extended.StartupInfo, started);
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(extended.lpAttributeList);
  SetLastError(error);
  return created;
}

}  // namespace

child_process::~child_process() {
  close_handle(&watch.reader);
  close_handle(&output_);
  close_handle(&process_);
  close_handle(&job_);
}

bool child_process::start(int argc, char*[]) {
  // The words that main() took as options stand between this program's
  // name and the command.
  std::wstring line(after_program_name(GetCommandLineW(), __argc - argc));
  command_ = utf8(line);
  // cmd.exe leaves the blanks before a redirection or the line's end.
  while (!command_.empty() && (command_.back() == ' ' || command_.back() == '\t')) command_.pop_back();
  program_ = utf8(line.substr(0, line.size() - after_program_name(line, 0).size()));
  while (!program_.empty() && (program_.back() == ' ' || program_.back() == '\t')) program_.pop_back();

  HANDLE input_end = nullptr;
  // Large enough that a fast build seldom waits for this program.
  if (!CreatePipe(&output_, &input_end, nullptr, 1 << 20) ||
      !SetHandleInformation(input_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    start_error_ = static_cast<int>(GetLastError());
    close_handle(&input_end);
    return false;
  }
  // The reader is this thread.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &watch.reader, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  AcquireSRWLockExclusive(&watch.lock);
  watch.counting = true;
  ReleaseSRWLockExclusive(&watch.lock);
  SetConsoleCtrlHandler(on_console_event, TRUE);

  // The command inherits its standard input and the pipe's input end, and
  // nothing else: what it wrote to this program's own standard output
  // would pass the filter by, and what it left running would hold the
  // caller's output open after this program has ended. The input is
  // passed on as a copy that can be inherited, whatever the original's
  // setting; one that cannot be copied is passed on as it is.
  HANDLE input = inheritable_copy(GetStdHandle(STD_INPUT_HANDLE));
  HANDLE inherited[2] = {input_end, input};
  STARTUPINFOW startup{};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input != nullptr ? input : GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = input_end;
  startup.hStdError = input_end;
  PROCESS_INFORMATION started{};
  const std::size_t count = listable(input) ? 2 : 1;
  // The job comes first, and the command is in it from its creation
  // (PROC_THREAD_ATTRIBUTE_JOB_LIST: Windows 10 on, and Wine 8): ended with
  // this program at any moment, killed before its first instruction
  // included, and all it starts is in the job too. Where the system
  // refuses the job in the creation (Windows 8.1 and older), the command is
  // created again without it, suspended, and put in the job before it
  // runs; only there, ending this program in that moment leaves it
  // suspended for good. A job this program runs in may forbid another: the
  // command runs without one then, as it would without this program.
  job_ = kill_on_close_job();
  bool ok = job_ != nullptr &&
            create_inheriting_only(line.data(), CREATE_SUSPENDED, startup, inherited, count, &job_, &started);
  if (!ok) ok = create_inheriting_only(line.data(), CREATE_SUSPENDED, startup, inherited, count, nullptr, &started);
  BOOL in_job = FALSE;
  if (ok && job_ != nullptr && (!IsProcessInJob(started.hProcess, job_, &in_job) || !in_job) &&
      !AssignProcessToJobObject(job_, started.hProcess))
    close_handle(&job_);
  if (ok) ResumeThread(started.hThread);
  if (!ok) start_error_ = static_cast<int>(GetLastError());
  // Only the command holds the pipe's input end now: the output ends when
  // the command (and whatever it started) is done with it.
  close_handle(&input_end);
  close_handle(&input);
  if (!ok) {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    watch.counting = false;
    close_handle(&job_);
    return false;
  }
  CloseHandle(started.hThread);
  process_ = started.hProcess;
  AcquireSRWLockExclusive(&watch.lock);
  watch.process = process_;
  ReleaseSRWLockExclusive(&watch.lock);
  return true;
}

io_result child_process::read(char* buffer, std::size_t capacity) {
  if (set_reading(true)) {
    const io_result r = read_handle(output_, buffer, capacity);
    if (set_reading(false) || r.bytes > 0) return r;
  }
  // After the event, what the output holds is still passed on, as on
  // POSIX systems: only the wait for more ends.
  DWORD held = 0;
  if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &held, nullptr) || held == 0) return {0, 0};
  return read_handle(output_, buffer, capacity < held ? capacity : held);
}

std::string child_process::wait() {
  close_handle(&output_);
  DWORD code = 0;
  const bool waited = WaitForSingleObject(process_, INFINITE) != WAIT_FAILED && GetExitCodeProcess(process_, &code);
  const DWORD error = GetLastError();
  // From here on Ctrl+C and Ctrl+Break do what they did before the command.
  SetConsoleCtrlHandler(on_console_event, FALSE);
  AcquireSRWLockExclusive(&watch.lock);
  watch.process = nullptr;
  watch.counting = false;
  const char* interrupted_by = watch.interrupted_by;
  cancelled_by_ = watch.cancelled_by;
  ReleaseSRWLockExclusive(&watch.lock);
  if (!waited) {
    const std::string how = "could not be waited for: error " + std::to_string(error);
    return cancelled_by_ == nullptr ? how : cancelled_line(cancelled_by_, how, false);
  }
  // The build is over: what it left running on purpose, with the output
  // closed, lives on as it would without this program.
  if (job_ != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    close_handle(&job_);
  }
  const std::string how = how_it_ended(code);
  return cancelled_by_ == nullptr ? how : cancelled_line(cancelled_by_, how, interrupted_by != nullptr);
}

void child_process::end_command() {
  if (job_ != nullptr) TerminateJobObject(job_, 1);
}

void child_process::end_if_cancelled() {
  // As a console program that Ctrl+C or Ctrl+Break ends, whatever the
  // command did with the event.
  if (cancelled_by_ != nullptr) ExitProcess(0xC000013A);  // STATUS_CONTROL_C_EXIT
}
