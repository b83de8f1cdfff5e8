#include <windows.h>

#include "file_system.h"

namespace {

// The build's names are UTF-8 when they are valid UTF-8, else in the ANSI
// code page, as a MinGW GCC prints them.
std::wstring wide(const std::string& s) {
  for (const UINT page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int n = MultiByteToWideChar(page, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) continue;
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(page, flags, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
  }
  return {};
}

// The volume and the file's index on it, which tell a file apart however
// it is named; false when the file cannot be opened.
bool identity_of(const std::string& name, BY_HANDLE_FILE_INFORMATION* info) {
  const std::wstring w = wide(name);
  if (w.empty()) return false;
  const HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return got;
}

}  // namespace

std::string working_directory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring w(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, &w[0]);
  if (n == 0 || n >= size) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string s(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(n), &s[0], bytes, nullptr, nullptr);
  return s;
}

bool is_file(const std::string& name) {
  const std::wstring w = wide(name);
  if (w.empty()) return false;
  const DWORD attributes = GetFileAttributesW(w.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return identity_of(a, &x) && identity_of(b, &y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}
