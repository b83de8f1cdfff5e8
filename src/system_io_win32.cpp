// Standard streams on Windows, through the handles themselves: bytes pass
// unchanged, with no text-mode translation of CR LF and no end of input at
// a 0x1A byte.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <string>

#include "system_io.h"

namespace {

// ReadFile and WriteFile take 32-bit counts.
DWORD clamp_count(std::size_t n) {
  constexpr std::size_t most = 1u << 30;
  return static_cast<DWORD>(n < most ? n : most);
}

// Whether a successful read of nothing from `h` came from a pipe that is
// still open, which only a writer's write of nothing makes. A file and the
// console read nothing at their end, and so does a POSIX pipe under Wine,
// which PeekNamedPipe cannot look into; a broken pipe fails it.
bool pipe_still_open(HANDLE h) {
  return GetFileType(h) == FILE_TYPE_PIPE && PeekNamedPipe(h, nullptr, 0, nullptr, nullptr, nullptr);
}

// Writes some of the bytes to `h`, at least one, waiting while a
// non-blocking pipe is full.
io_result write_handle(HANDLE h, const char* data, std::size_t size) {
  for (;;) {
    DWORD n = 0;
    if (!WriteFile(h, data, clamp_count(size), &n, nullptr)) return {0, static_cast<int>(GetLastError())};
    if (n > 0) return {n, 0};
    Sleep(1);  // a non-blocking pipe that is full: wait until it takes more
  }
}

class win32_io : public filter_io {
 public:
  win32_io()
      : in_(GetStdHandle(STD_INPUT_HANDLE)),
        out_(GetStdHandle(STD_OUTPUT_HANDLE)),
        err_(GetStdHandle(STD_ERROR_HANDLE)) {
    // Nothing here goes through the C runtime's streams, but whatever
    // might must not translate either.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
  }

  io_result read(char* buffer, std::size_t capacity) override { return read_handle(in_, buffer, capacity); }

  io_result write(const char* data, std::size_t size) override { return write_handle(out_, data, size); }

  void complain(std::string_view message) override {
    std::string line(message);
    line += "\r\n";
    // As the output is written; a failure leaves nowhere to say it.
    write_whole([this](const char* p, std::size_t n) { return write_handle(err_, p, n); }, line.data(), line.size());
  }

  std::string describe(int error) override {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    // The system's sentences end in a full stop and CR LF; the message is
    // one line.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' ||
                              words.back() == '.' || words.back() == ' '))
      words.pop_back();
    return words;
  }

 private:
  HANDLE in_;
  HANDLE out_;
  HANDLE err_;
};

}  // namespace

io_result read_handle(void* handle, char* buffer, std::size_t capacity) {
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(handle, buffer, clamp_count(capacity), &n, nullptr)) {
      const DWORD error = GetLastError();
      // A message longer than the buffer: what fits was read, and the
      // next read goes on with the rest of it.
      if (error == ERROR_MORE_DATA) return {n, 0};
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, 0};  // every writer is gone
      return {0, static_cast<int>(error)};
    }
    if (n > 0 || !pipe_still_open(handle)) return {n, 0};
  }
}

filter_io& standard_io() {
  static win32_io io;
  return io;
}
