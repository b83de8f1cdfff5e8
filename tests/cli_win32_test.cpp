// The built vsdiag.exe through real Windows pipes.
//
// The POSIX program tests have these counterparts here: exit statuses,
// arguments, line-by-line output, a write to a pipe whose reader has gone
// (status 2, the input still read to its end) and unreadable input. They
// have none for what Windows does not have: a device that is always full
// (/dev/full), SIGPIPE, non-blocking standard streams and calls interrupted
// by signals. The 1 GiB line runs on POSIX only: the loop that bounds the
// memory is the same code on both. Input from a POSIX pipe, whose end Wine
// hands on as a read of zero bytes, is fed by the scripts fixture_test.sh
// and pipe_ends_test.sh.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "build_dir_win32.h"

namespace {

std::string vsdiag_path() { return build_dir() + "vsdiag.exe"; }

struct pipe_pair {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // `child_end` is the end the child inherits.
  explicit pipe_pair(bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    CreatePipe(&read, &write, &inherit, 0);
    SetHandleInformation(child_reads ? write : read, HANDLE_FLAG_INHERIT, 0);
  }
  pipe_pair(HANDLE r, HANDLE w) : read(r), write(w) {}

  /// A pipe of messages for the child to read: the test writes each
  /// message whole, an empty one too. Read as bytes, a read may take the
  /// ends of several; read as messages, a read takes at most one, and a
  /// message longer than the read fails it with ERROR_MORE_DATA.
  static pipe_pair of_messages(bool read_as_messages) {
    const std::string name = "\\\\.\\pipe\\vsdiag-test-" + std::to_string(GetCurrentProcessId());
    HANDLE w = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1,
                                65536, 65536, 0, nullptr);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The read mode is set through the reading end, which takes the right
    // to change its attributes for that.
    HANDLE r = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherit, OPEN_EXISTING, 0,
                           nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (read_as_messages && !SetNamedPipeHandleState(r, &mode, nullptr, nullptr)) ADD_FAILURE() << GetLastError();
    return pipe_pair(r, w);
  }
};

void close_handle(HANDLE* h) {
  if (*h != nullptr && *h != INVALID_HANDLE_VALUE) CloseHandle(*h);
  *h = nullptr;
}

bool write_all(HANDLE h, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr))
      return false;
    done += n;
  }
  return true;
}

// Reads until `count` bytes came or the pipe ended.
std::string read_up_to(HANDLE h, std::size_t count) {
  std::string got;
  char buffer[65536];
  while (got.size() < count) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, count - got.size()));
    if (!ReadFile(h, buffer, want, &n, nullptr) || n == 0) break;
    got.append(buffer, n);
  }
  return got;
}

struct child_options {
  std::vector<std::string> args;
  bool reader_gone = false;    // the read end of standard output is closed
  bool invalid_input = false;  // standard input is not a valid handle
  bool message_input = false;  // standard input is a pipe of messages
  bool read_as_messages = false;  // ...in message read mode
};

class child {
 public:
  explicit child(const child_options& o = {})
      : in_(o.message_input ? pipe_pair::of_messages(o.read_as_messages) : pipe_pair(true)),
        out_(false),
        err_(false) {
    std::string command = "\"" + vsdiag_path() + "\"";
    for (const std::string& a : o.args) command += " \"" + a + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = o.invalid_input ? INVALID_HANDLE_VALUE : in_.read;
    startup.hStdOutput = out_.write;
    startup.hStdError = err_.write;
    if (o.reader_gone) close_handle(&out_.read);
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process_) != 0;
    close_handle(&in_.read);
    close_handle(&out_.write);
    close_handle(&err_.write);
  }
  ~child() {
    for (HANDLE* h : {&in_.write, &out_.read, &err_.read, &process_.hProcess, &process_.hThread})
      close_handle(h);
  }

  bool started() const { return started_; }
  bool send(const std::string& bytes) { return write_all(in_.write, bytes); }
  std::string receive(std::size_t count) { return read_up_to(out_.read, count); }
  void close_input() { close_handle(&in_.write); }
  /// A write of no bytes, which the child's read may return as read.
  bool send_nothing() {
    DWORD n = 0;
    return WriteFile(in_.write, "", 0, &n, nullptr) != 0;
  }

  // Reads both outputs to their end and waits; the input must have been
  // closed, or be closed meanwhile.
  DWORD finish(std::string* out, std::string* err) {
    std::thread errors([&] { *err = read_up_to(err_.read, std::string::npos); });
    *out = out_.read ? read_up_to(out_.read, std::string::npos) : "";
    errors.join();
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }

 private:
  pipe_pair in_, out_, err_;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

struct outcome {
  DWORD status;
  std::string out, err;
  bool input_taken;  // every byte of the input was written to the child
};

outcome run_vsdiag(const std::string& input, const child_options& o = {}) {
  child c(o);
  EXPECT_TRUE(c.started());
  outcome r{};
  std::thread producer([&] {
    r.input_taken = c.send(input);
    c.close_input();
  });
  r.status = c.finish(&r.out, &r.err);
  producer.join();
  return r;
}

const std::string sample =
    "a.c: In function 'f':\r\n"
    "a.c:3:5: warning: unused variable 'x'\r\n"
    "a.c:9:1: error: expected ';'\r\n"
    "make: *** [all] Error 1\r\n";
const std::string sample_rewritten =
    "a.c: In function 'f':\r\n"
    "a.c(3) : warning: unused variable 'x'\r\n"
    "a.c(9) : error: expected ';'\r\n"
    "make: *** [all] Error 1\r\n";

TEST(WindowsProgram, ExitStatus) {
  const struct {
    std::string input;
    DWORD status;
  } cases[] = {
      {"", 0},
      {"a.c:1:1: warning: w\r\n", 0},
      {"collect2.exe: error: ld returned 1 exit status\r\n", 0},
      {sample, 1},
  };
  for (const auto& c : cases) {
    const outcome r = run_vsdiag(c.input);
    EXPECT_EQ(r.status, c.status) << c.input;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(run_vsdiag(sample).out, sample_rewritten);
}

TEST(WindowsProgram, BytesPassThroughUnchanged) {
  using namespace std::string_literals;
  // CR LF stays CR LF, a lone LF stays LF, 0x1A and NUL are bytes like any
  // other: text mode would end the input at the 0x1A and lose the rest.
  const std::string input = "C:\\src\\a.c:1:2: error: x\r\n"
                            "lone line feed\n"
                            "\x1a after a substitute byte\r\n"
                            "nul\0inside\r\n"
                            "a.c:2: warning: after \x1a and \0\r\n"
                            "no line feed at the end\x1a"s;
  const std::string expected = "C:\\src\\a.c(1) : error: x\r\n"
                               "lone line feed\n"
                               "\x1a after a substitute byte\r\n"
                               "nul\0inside\r\n"
                               "a.c(2) : warning: after \x1a and \0\r\n"
                               "no line feed at the end\x1a"s;
  const outcome r = run_vsdiag(input);
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.out, expected);
}

TEST(WindowsProgram, ArgumentsChangeNothing) {
  child_options o;
  o.args = {"/?", "--help", "-"};
  const outcome r = run_vsdiag(sample, o);
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.out, sample_rewritten);
  EXPECT_EQ(r.err, "");
}

TEST(WindowsProgram, EachLineComesOutBeforeTheNextIsWritten) {
  child c;
  ASSERT_TRUE(c.started());
  const std::pair<std::string, std::string> exchanges[] = {
      {"make: start\r\n", "make: start\r\n"},
      {"a.c:1:2: error: e\r\n", "a.c(1) : error: e\r\n"},
      {"a.c:2: warning: w\r\n", "a.c(2) : warning: w\r\n"},
  };
  for (const auto& [line, answer] : exchanges) {
    ASSERT_TRUE(c.send(line));
    EXPECT_EQ(c.receive(answer.size()), answer);
  }
  c.close_input();
  std::string out, err;
  EXPECT_EQ(c.finish(&out, &err), 1u);
}

struct input_pipe {
  const char* name;
  bool message_input;
  bool read_as_messages;
};
constexpr input_pipe input_pipes[] = {
    {"anonymous pipe", false, false},
    {"pipe of messages read as bytes", true, false},
    {"pipe of messages read as messages", true, true},
};

TEST(WindowsProgram, AWriteOfNothingIsNotTheEnd) {
  // Windows hands a write of no bytes to an anonymous pipe on as a read of
  // none; Wine drops it there, but passes an empty message on that way.
  for (const input_pipe& p : input_pipes) {
    SCOPED_TRACE(p.name);
    child_options o;
    o.message_input = p.message_input;
    o.read_as_messages = p.read_as_messages;
    child c(o);
    ASSERT_TRUE(c.started());
    const std::string answer = "a.c(1) : error: before\r\n";
    ASSERT_TRUE(c.send("a.c:1:2: error: before\r\n"));
    EXPECT_EQ(c.receive(answer.size()), answer);
    ASSERT_TRUE(c.send_nothing());
    ASSERT_TRUE(c.send("a.c:2: warning: after\r\n"));
    c.close_input();
    std::string out, err;
    EXPECT_EQ(c.finish(&out, &err), 1u);
    EXPECT_EQ(out, "a.c(2) : warning: after\r\n");
    EXPECT_EQ(err, "");
  }
}

TEST(WindowsProgram, MessagesLongerThanAReadPassWhole) {
  // 3 MB is far more than one read takes: read as messages, each read of
  // it but the last ends in ERROR_MORE_DATA, with the buffer full. The big
  // message ends in the middle of a line, which the next one ends.
  std::string big;
  while (big.size() < (3u << 20)) big += "line " + std::to_string(big.size()) + " of the big message\r\n";
  big += "a.c:7:1: error: split ";
  const struct {
    std::vector<std::string> messages;
    std::string out;
    DWORD status;
  } cases[] = {
      {{big.substr(0, big.rfind("a.c:"))}, big.substr(0, big.rfind("a.c:")), 0},
      {{"make: start\r\n", big, "across messages\r\n", "a.c:8:2: warning: w\r\n", "done\r\n"},
       "make: start\r\n" + big.substr(0, big.rfind("a.c:")) +
           "a.c(7) : error: split across messages\r\na.c(8) : warning: w\r\ndone\r\n",
       1},
  };
  for (const input_pipe& p : input_pipes) {
    if (!p.message_input) continue;
    SCOPED_TRACE(p.name);
    for (const auto& c : cases) {
      child_options o;
      o.message_input = true;
      o.read_as_messages = p.read_as_messages;
      child run(o);
      ASSERT_TRUE(run.started());
      std::thread producer([&] {
        for (const std::string& message : c.messages) EXPECT_TRUE(run.send(message));
        run.close_input();
      });
      std::string out, err;
      const DWORD status = run.finish(&out, &err);
      producer.join();
      EXPECT_EQ(err, "");
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(out.size(), c.out.size());
      EXPECT_TRUE(out == c.out) << "the bytes out are not the bytes in, rewritten";
    }
  }
}

TEST(WindowsProgram, ReaderGoneIsAWriteError) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "a.c:" + std::to_string(i) + ": error: e\r\n";
  child_options o;
  o.reader_gone = true;
  const outcome r = run_vsdiag(input, o);
  EXPECT_EQ(r.status, 2u);
  EXPECT_TRUE(r.input_taken);  // the input is still read to its end
  EXPECT_EQ(r.err.rfind("vsdiag: write error: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("\r\n"), r.err.size() - 2) << "one line: " << r.err;
}

TEST(WindowsProgram, UnreadableInputIsAReadError) {
  child_options o;
  o.invalid_input = true;
  const outcome r = run_vsdiag("", o);
  EXPECT_EQ(r.status, 2u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("vsdiag: read error: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("\r\n"), r.err.size() - 2) << "one line: " << r.err;
}

}  // namespace
