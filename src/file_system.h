// The questions vsdiag-run asks of the file system, to list names that
// open from its own folder; one implementation per platform.
#ifndef VSDIAG_FILE_SYSTEM_H_
#define VSDIAG_FILE_SYSTEM_H_

#include <string>

/// This process's working directory, absolute; empty when it cannot be had.
std::string working_directory();

/// Whether `name` names a file that exists (not a folder).
bool is_file(const std::string& name);

/// Whether `a` and `b` both name one file that exists, whatever links
/// lead to it.
bool same_file(const std::string& a, const std::string& b);

/// Whether names are Windows names here: drive letters, either slash, and
/// case that does not matter.
#ifdef _WIN32
constexpr bool windows_file_names = true;
#else
constexpr bool windows_file_names = false;
#endif

#endif  // VSDIAG_FILE_SYSTEM_H_
