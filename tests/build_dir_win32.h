// Where the Windows program tests find the programs they run.
#ifndef VSDIAG_TESTS_BUILD_DIR_WIN32_H_
#define VSDIAG_TESTS_BUILD_DIR_WIN32_H_

#include <windows.h>

#include <string>

/// The directory of the running test, with its trailing backslash: the
/// tests are built into the same directory as the programs.
inline std::string build_dir() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string path(self, n);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

#endif  // VSDIAG_TESTS_BUILD_DIR_WIN32_H_
