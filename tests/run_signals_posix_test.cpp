// vsdiag-run and the signals around its command: more than one cancel, a
// cancel whatever the command does with it, its reader gone, and the mask
// and dispositions it was started with.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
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
    const std::vector<pid_t> ids = read_ids();
    return ids.empty() ? -1 : ids[0];
  }
  /// The IDs of a line of them, such as the command's and its sleep's.
  std::vector<pid_t> read_ids() {
    close(ends_[1]);
    ends_[1] = -1;
    std::string text;
    char c;
    while (read(ends_[0], &c, 1) == 1 && c != '\n') text += c;
    std::vector<pid_t> ids;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t used = 0;
      ids.push_back(static_cast<pid_t>(std::stol(text.substr(at), &used)));
      at += used;
    }
    return ids;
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

// Whether process `pid` is gone: reaped, or a zombie, which no longer runs
// (an orphan waits for whoever reaps orphans here).
bool gone(pid_t pid) {
  if (reaped(pid)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

bool await_gone(pid_t pid) {
  for (long i = 0; i < 1000000; ++i) {
    if (gone(pid)) return true;
    usleep(100);
  }
  return false;
}

// Waits until no `sig` is pending in process `pid`: its handler has had
// it, or it has ended, and a zombie's signals stay pending. Where there is
// no /proc, at once.
void await_delivered(pid_t pid, int sig) {
  for (long i = 0; i < 100000; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) return;
    bool pending = false;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return;
      if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
        const unsigned long long set = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
        pending = pending || ((set >> (sig - 1)) & 1) != 0;
      }
    }
    if (!pending) return;
    usleep(100);
  }
}

// A folder of the test's own, for the file that lets a recipe go on.
class temp_folder {
 public:
  temp_folder() {
    char name[] = "/tmp/vsdiag-run-signals-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~temp_folder() {
    if (!path_.empty()) {
      unlink(go().c_str());
      rmdir(path_.c_str());
    }
  }
  std::string go() const { return path_ + "/go"; }

 private:
  std::string path_;
};

// Waits until process `pid` runs `program`: a shell's child that has not
// yet reached its exec would lose a signal to the shell's handler. Where
// there is no /proc, at once.
void await_exec(pid_t pid, const std::string& program) {
  for (long i = 0; i < 100000; ++i) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!comm || !std::getline(comm, name) || name == program) return;
    usleep(100);
  }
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
        // Ended by the first cancel, however many came and when; the
        // command was the only writer, so its output was not still open.
        EXPECT_EQ(r.signal, s.sig);
        EXPECT_EQ(after_fill(r.out), "vsdiag-run: error: sh -c " + waiting_command + " was cancelled by " +
                                         s.words + ": it was killed by " + s.words + "\n");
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

// Only where the test that uses it is built (an emulated build has none).
#if defined(__linux__) && !defined(VSDIAG_EXE_EMULATED)
std::string signal_words(int sig) {
  for (const auto& c : cancelling)
    if (c.sig == sig) return c.words;
  return "signal " + std::to_string(sig);
}
#endif

// A command that prints 20 lines as it is cancelled and exits 1, under a
// burst of 60 cancels: every line comes out, then the added line, which
// says nothing of an output still open, the command being its only writer.
// A race in the old reading lost the last lines now and then: many rounds.
TEST(RunSignals, ABurstOfCancelsLosesNoOutput) {
  const std::string command =
      "trap 'trap \"\" TERM; i=0; while [ $i -lt 20 ]; do echo \"line $i, printed as the build is cancelled\"; "
      "i=$((i+1)); done; exit 1' TERM; sleep 100 & echo $$ $! >&3; exec 3>&-; wait";
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line " + std::to_string(i) + ", printed as the build is cancelled\n";
  const std::string expected =
      lines + "vsdiag-run: error: sh -c " + command + " was cancelled by signal 15 (SIGTERM): it exited with status 1\n";
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    command_id_pipe id;
    child_options o;
    o.program = VSDIAG_RUN_EXE;
    o.args = {"sh", "-c", command};
    o.own_session = true;
    o.fd3 = id.write_end();
    live_child run(o);
    const std::vector<pid_t> ids = id.read_ids();
    ASSERT_EQ(ids.size(), 2u);
    await_exec(ids[1], "sleep");
    for (int i = 0; i < 60; ++i) kill(run.pid(), SIGTERM);
    const child_outcome r = run.finish();
    EXPECT_EQ(r.signal, SIGTERM);
    ASSERT_EQ(r.out, expected);
  }
}

// A second cancel once the command has ended (make gone, one of its
// recipes still printing its last line) does not end the reading: the
// recipe prints that line only once vsdiag-run has had the second signal
// and the test lets it,
// and it comes out, with no word of an output still open.
TEST(RunSignals, ASecondCancelLeavesTheRestOfTheBuild) {
  temp_folder folder;
  // The recipe says it is ready, with the command's ID, once its trap is set.
  const std::string command = "(trap 'until [ -e " + folder.go() +
                              " ]; do sleep 0.01; done; echo the last line of the recipe; exit 0' TERM; sleep 100 & "
                              "echo $$ $! >&3; exec 3>&-; wait) & exec 3>&-; wait";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    command_id_pipe id;
    child_options o;
    o.program = VSDIAG_RUN_EXE;
    o.args = {"sh", "-c", command};
    o.own_session = true;
    o.fd3 = id.write_end();
    live_child run(o);
    const std::vector<pid_t> ids = id.read_ids();
    ASSERT_EQ(ids.size(), 2u);
    const pid_t sh = ids[0];
    await_exec(ids[1], "sleep");
    kill(run.pid(), SIGTERM);
    ASSERT_TRUE(await_reaped(sh));
    kill(run.pid(), SIGTERM);
    await_delivered(run.pid(), SIGTERM);
    const int go = open(folder.go().c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(go, 0);
    close(go);
    const child_outcome r = run.finish();
    unlink(folder.go().c_str());
    EXPECT_EQ(r.signal, SIGTERM);
    // After what the recipe's shell says of its sleep.
    const std::string end = "the last line of the recipe\nvsdiag-run: error: sh -c " + command +
                            " was cancelled by signal 15 (SIGTERM): it was killed by signal 15 (SIGTERM)\n";
    EXPECT_TRUE(r.out.size() >= end.size() && r.out.compare(r.out.size() - end.size(), end.size(), end) == 0)
        << r.out;
  }
}

// Whatever the command does with the cancel (catches it and exits 0,
// ignores it, has it blocked, and then ends with status 0), and however
// many come, the run ends the same way: by the first cancel, after a line
// that says the build was cancelled. A cancel of another kind in the
// burst changes nothing.
TEST(RunSignals, ACancelledRunNeverSucceeds) {
  const struct {
    const char* name;
    std::string command;  // ends with status 0 once it reads a line, if not before
    bool blocked;         // vsdiag-run and the command start with the signal blocked
  } commands[] = {
      {"caught, exit 0", "trap 'exit 0' TERM HUP INT QUIT; echo $$ >&3; exec 3>&-; read x", false},
      {"ignored", "trap '' TERM HUP INT QUIT; echo $$ >&3; exec 3>&-; read x", false},
      {"blocked", "echo $$ >&3; exec 3>&-; read x", true},
  };
  const struct {
    const char* name;
    int count;
    bool mixed;  // the ones after the first are SIGINT, or SIGTERM after SIGINT
  } bursts[] = {{"one", 1, false}, {"two", 2, false}, {"thirty", 30, false}, {"mixed", 10, true}};
  for (const auto& c : commands) {
    for (const auto& [sig, words] : cancelling) {
      for (const auto& b : bursts) {
        for (int round = 0; round < 3; ++round) {
          SCOPED_TRACE(std::string(c.name) + ", " + words + ", " + b.name + ", round " + std::to_string(round));
          command_id_pipe id;
          child_options o;
          o.program = VSDIAG_RUN_EXE;
          o.args = {"sh", "-c", c.command};
          o.own_session = true;
          o.fd3 = id.write_end();
          if (c.blocked) o.blocked = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
          live_child run(o);
          ASSERT_GT(id.read_id(), 0);
          const int other = sig == SIGINT ? SIGTERM : SIGINT;
          for (int i = 0; i < b.count; ++i) {
            kill(run.pid(), i > 0 && b.mixed ? other : sig);
            await_delivered(run.pid(), i > 0 && b.mixed ? other : sig);
          }
          run.send("\n");
          const child_outcome r = run.finish();
          EXPECT_EQ(r.signal, sig);
          EXPECT_EQ(r.out, "vsdiag-run: error: sh -c " + c.command + " was cancelled by " + words +
                               ": it exited with status 0\n");
          EXPECT_EQ(r.err, "");
        }
      }
    }
  }
}

// vsdiag-run's reader gone, vsdiag-run ends what it ran in a group of its
// own before it ends: dying of SIGPIPE, or, with SIGPIPE ignored, exiting
// on the write error. A process the command left in its group (a recipe
// make runs) must not run on unseen.
TEST(RunSignals, TheReaderGoneEndsTheCommandsGroup) {
  const std::string command = "sleep 100 & echo $! >&3; exec 3>&-; while :; do echo line; done";
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
    command_id_pipe id;
    child_options o;
    o.program = VSDIAG_RUN_EXE;
    o.args = {"sh", "-c", command};
    o.own_session = true;
    o.ignore_sigpipe = ignored;
    o.fd3 = id.write_end();
    live_child run(o);
    const pid_t recipe = id.read_id();
    ASSERT_GT(recipe, 0);
    run.close_output();
    const child_outcome r = run.finish();
    if (ignored) {
      EXPECT_EQ(r.exit_status, 2);
    } else {
      EXPECT_EQ(r.signal, SIGPIPE);
    }
    EXPECT_TRUE(await_gone(recipe)) << "the command's sleep runs on";
    if (!gone(recipe)) kill(recipe, SIGKILL);
  }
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
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(r.out, "vsdiag-run: error: sh -c " + waiting_command + " was cancelled by " + words +
                         ": it was killed by " + words + "\n");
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
      EXPECT_EQ(r.signal, sig);
      EXPECT_EQ(r.out, "vsdiag-run: error: sh -c " + waiting_command + " was cancelled by " +
                           signal_words(sig) + ": it was killed by signal 9 (SIGKILL)\n");
    }
#endif
  }
}

}  // namespace
