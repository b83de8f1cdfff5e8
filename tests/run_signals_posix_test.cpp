// vsdiag-run and the signals around its command: more than one cancel, and
// the mask and dispositions it was started with.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process_posix.h"

namespace {

// The command's ID, which it writes to descriptor 3 as it starts.
class command_id_pipe {
 public:
  command_id_pipe() {
    if (pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  ~command_id_pipe() {
    for (const int fd : ends_)
      if (fd >= 0) close(fd);
  }
  int write_end() const { return ends_[1]; }
  /// Waits for the ID; the test's write end goes first, so that a command
  /// that never starts ends the wait.
  pid_t read_id() {
    close(ends_[1]);
    ends_[1] = -1;
    std::string text;
    char c;
    while (read(ends_[0], &c, 1) == 1 && c != '\n') text += c;
    return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
  }

 private:
  int ends_[2];
};

// Whether process `pid` has been reaped: a zombie can still be signalled.
bool reaped(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Waits until `pid` is reaped; a generous bound on the number of looks only,
// for a hang.
bool await_reaped(pid_t pid) {
  for (long i = 0; i < 1000000; ++i) {
    if (reaped(pid)) return true;
    usleep(100);
  }
  return false;
}

// Everything after the test's own bytes that filled the output.
std::string after_fill(const std::string& out) {
  const std::size_t start = out.find_first_not_of(full_output_fill);
  return start == std::string::npos ? "" : out.substr(start);
}

const std::string waiting_command = "echo $$ >&3; exec 3>&-; exec sleep 100";

// The signals that cancel a build, as the added line names them.
const struct {
  int sig;
  const char* words;
} cancelling[] = {
    {SIGTERM, "signal 15 (SIGTERM)"},
    {SIGHUP, "signal 1 (SIGHUP)"},
    {SIGINT, "signal 2 (SIGINT)"},
    {SIGQUIT, "signal 3 (SIGQUIT)"},
};

// From the first cancel until the added line is out, the signals that
// follow are absorbed: vsdiag-run's output is full, so that the line waits
// in its write while they come, first on the heels of the first, then once
// the command has been reaped, where the old dispositions used to be back.
TEST(RunSignals, CancelsAfterTheFirstLeaveTheReportWhole) {
  const struct {
    const char* name;
    int count;            // signals after the first
    bool after_the_reap;  // sent once the command has been reaped
  } follow_ups[] = {
      {"a second at once", 1, false},
      {"a second after the reap", 1, true},
      {"a burst of 30 at once", 30, false},
      {"a burst of 30 after the reap", 30, true},
  };
  constexpr int rounds = 25;
  for (const auto& s : cancelling) {
    for (const auto& f : follow_ups) {
      for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(std::string(s.words) + ", " + f.name + ", round " + std::to_string(round));
        command_id_pipe id;
        child_options o;
        o.program = VSDIAG_RUN_EXE;
        o.args = {"sh", "-c", waiting_command};
        o.own_session = true;
        o.fd3 = id.write_end();
        o.full_output = true;
        live_child run(o);
        const pid_t command = id.read_id();
        ASSERT_GT(command, 0);
        kill(run.pid(), s.sig);
        if (f.after_the_reap) {
          ASSERT_TRUE(await_reaped(command));
        }
        for (int i = 0; i < f.count; ++i) kill(run.pid(), s.sig);
        const child_outcome r = run.finish();
        ASSERT_EQ(r.signal, 0) << "vsdiag-run died of a signal";
        EXPECT_EQ(r.exit_status, 1);
        // A signal after the command's end that comes before vsdiag-run
        // has read the end of its output ends the reading, and the line
        // says so.
        const std::string line = "vsdiag-run: error: sh -c " + waiting_command + " was killed by " + s.words;
        const std::string out = after_fill(r.out);
        EXPECT_TRUE(out == line + "\n" || out == line + ", its output still open at " + s.words + "\n") << out;
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

// Whether process `pid` is stopped, as /proc shows it; where there is no
// /proc, after a generous number of looks.
bool await_stopped(pid_t pid) {
  for (long i = 0; i < 100000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t paren = text.rfind(')');
    if (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T') return true;
    usleep(100);
  }
  return false;
}

// A stopped command gets the cancel too: vsdiag-run continues it after
// passing the signal on, and it ends of the signal.
TEST(RunSignals, ACancelReachesAStoppedCommand) {
  for (const auto& [sig, words] : cancelling) {
    SCOPED_TRACE(words);
    command_id_pipe id;
    child_options o;
    o.program = VSDIAG_RUN_EXE;
    o.args = {"sh", "-c", waiting_command};
    o.own_session = true;
    o.fd3 = id.write_end();
    live_child run(o);
    const pid_t command = id.read_id();
    ASSERT_GT(command, 0);
    kill(command, SIGSTOP);
#ifdef __linux__
    ASSERT_TRUE(await_stopped(command));
#endif
    kill(run.pid(), sig);
    const child_outcome r = run.finish();
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "vsdiag-run: error: sh -c " + waiting_command + " was killed by " + words + "\n");
  }
}

#if defined(__linux__) && !defined(VSDIAG_EXE_EMULATED)
// The lines of /proc/self/status that give the mask and the ignored
// signals, as a command started by vsdiag-run or directly sees them.
std::string mask_lines(child_options o, bool through_run) {
  const std::vector<std::string> grep = {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"};
  o.program = through_run ? VSDIAG_RUN_EXE : "/usr/bin/env";
  o.args = grep;
  const child_outcome r = run_vsdiag("", o);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  return r.out;
}
#endif

// A launcher may leave SIGCHLD or a cancelling signal blocked, or SIGCHLD
// ignored: vsdiag-run must still see its command end, even one that closed
// its output first, and pass a cancel on; the command starts with what
// vsdiag-run was given.
TEST(RunSignals, InheritedMaskAndDispositions) {
  const struct {
    const char* name;
    std::vector<int> blocked;
    std::vector<int> ignored;
  } cases[] = {
      {"SIGCHLD blocked", {SIGCHLD}, {}},
      {"SIGTERM blocked", {SIGTERM}, {}},
      {"SIGHUP blocked", {SIGHUP}, {}},
      {"SIGINT blocked", {SIGINT}, {}},
      {"SIGQUIT blocked", {SIGQUIT}, {}},
      {"all of them blocked", {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT}, {}},
      {"SIGCHLD ignored", {}, {SIGCHLD}},
      {"SIGCHLD ignored and blocked", {SIGCHLD}, {SIGCHLD}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    child_options o;
    o.blocked = c.blocked;
    o.ignored = c.ignored;
    o.own_session = true;

    child_options closing = o;
    closing.program = VSDIAG_RUN_EXE;
    closing.args = {"sh", "-c", "echo closing output; exec >/dev/null 2>&1; sleep 0.2"};
    const child_outcome ended = run_vsdiag("", closing);
    EXPECT_EQ(ended.exit_status, 0);
    EXPECT_EQ(ended.out, "closing output\n");

    // Under an emulator the command, a program of this machine, would see
    // the emulator's mask.
#if defined(__linux__) && !defined(VSDIAG_EXE_EMULATED)
    EXPECT_EQ(mask_lines(o, true), mask_lines(o, false));
    // A cancel blocked in the command stays pending there: it was passed on.
    for (const int sig : c.blocked) {
      if (sig == SIGCHLD) continue;
      command_id_pipe id;
      child_options waiting = o;
      waiting.program = VSDIAG_RUN_EXE;
      waiting.args = {"sh", "-c", waiting_command};
      waiting.fd3 = id.write_end();
      live_child run(waiting);
      const pid_t command = id.read_id();
      ASSERT_GT(command, 0);
      kill(run.pid(), sig);
      bool pending = false;
      for (long i = 0; i < 100000 && !pending; ++i) {
        std::ifstream status("/proc/" + std::to_string(command) + "/status");
        for (std::string line; std::getline(status, line);) {
          if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
            const unsigned long long set = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
            pending = pending || ((set >> (sig - 1)) & 1) != 0;
          }
        }
        if (!pending) usleep(100);
      }
      EXPECT_TRUE(pending) << "signal " << sig << " never reached the command";
      kill(command, SIGKILL);
      const child_outcome r = run.finish();
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out, "vsdiag-run: error: sh -c " + waiting_command + " was killed by signal 9 (SIGKILL)\n");
    }
#endif
  }
}

}  // namespace
