// Forks, runs the program named in its child and waits for it: what
// vsdiag-run and the tests that start processes do. qemu-user 7.2 on some
// kernels never gets a forked child as far as its exec (the child spins),
// and emulator_forks.sh runs this under the emulator to find that out once,
// before those tests.
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
