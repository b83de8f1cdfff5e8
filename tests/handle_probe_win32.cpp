// Stands in, in the Windows vsdiag-run tests, for a command that uses the
// handles it inherited beyond its standard ones:
//   handle_probe write HANDLE TEXT  writes TEXT and a line feed to the
//                                   handle numbered HANDLE (decimal), as a
//                                   program does that was handed one by
//                                   number, and exits 0 whatever came of it
//   handle_probe serve EVENT [own]  starts `handle_probe wait EVENT` with
//                                   its standard handles on NUL and every
//                                   inheritable handle of this one, as a
//                                   build starts a server it leaves running;
//                                   with `own`, this one's standard output
//                                   and error are kept from it. Writes
//                                   "server started: ID" and exits 0.
//   handle_probe wait EVENT         waits until the named event is set.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

bool write_line(HANDLE h, std::string text) {
  text += "\n";
  DWORD n = 0;
  return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
}

int start_server(const std::string& event, bool own_output) {
  if (own_output) {
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
      SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string line = std::string("\"") + self + "\" wait " + event;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
    return 2;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return write_line(GetStdHandle(STD_OUTPUT_HANDLE), "server started: " + std::to_string(started.dwProcessId)) ? 0
                                                                                                              : 2;
}

int wait_for(const std::string& event) {
  HANDLE set = OpenEventA(SYNCHRONIZE, FALSE, event.c_str());
  return set != nullptr && WaitForSingleObject(set, INFINITE) == WAIT_OBJECT_0 ? 0 : 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 4) {
    write_line(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10))), argv[3]);
    return 0;
  }
  if (mode == "serve" && argc == 3) return start_server(argv[2], false);
  if (mode == "serve" && argc == 4 && std::string(argv[3]) == "own") return start_server(argv[2], true);
  if (mode == "wait" && argc == 3) return wait_for(argv[2]);
  return 127;
}
