/*
 * Answers each question afresh through getcwd or stat, with any failure given as empty or false.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "file_system.h"

std::string working_directory() {
  for (std::size_t size = 4096; size <= 1024 * 1024; size *= 2) {
    std::vector<char> buffer(size);
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    // Only ERANGE is cured by a larger buffer.
    if (errno != ERANGE) break;
  }
  return {};
}

bool is_file(const std::string& name) {
  struct stat s;
  return stat(name.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat s, t;
  // Inode numbers are unique only within one device, so both must match.
  return stat(a.c_str(), &s) == 0 && stat(b.c_str(), &t) == 0 && s.st_dev == t.st_dev && s.st_ino == t.st_ino;
}
