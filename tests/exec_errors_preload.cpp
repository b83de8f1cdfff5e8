// Preloaded into vsdiag-run by the PATH search's test: execv into a folder
// named after an error (".../ETIMEDOUT/prog") fails with that error, as a
// network or odd file system can make it fail, where no test could make
// the system do so.
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr struct {
  const char* folder;
  int error;
} injected[] = {
    {"/ETIMEDOUT/", ETIMEDOUT},
    {"/ESTALE/", ESTALE},
    {"/ENODEV/", ENODEV},
    {"/EIO/", EIO},
};

}  // namespace

extern "C" int execv(const char* path, char* const argv[]) {
  for (const auto& i : injected) {
    if (strstr(path, i.folder) != nullptr) {
      errno = i.error;
      return -1;
    }
  }
  using execv_function = int (*)(const char*, char* const[]);
  const auto real = reinterpret_cast<execv_function>(dlsym(RTLD_NEXT, "execv"));
  return real(path, argv);
}
