// A producer for the benchmark: writes a file to standard output the way
// a build does, REPEAT times over (default 1).
//   feed big|pieces|lines FILE [REPEAT]
//     big     writes of 8 MiB, as fast as the pipe takes them
//     pieces  writes of 128 KiB, as a buffered tool writes
//     lines   one write per line, as a compiler writes to an unbuffered stderr
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "write_all_posix.h"

namespace {

bool write_in_pieces(const std::string& text, std::size_t piece) {
  for (std::size_t at = 0; at < text.size(); at += piece)
    if (!write_all(text.data() + at, std::min(piece, text.size() - at))) return false;
  return true;
}

bool write_lines(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    if (!write_all(text.data() + at, end - at)) return false;
    at = end;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: feed big|pieces|lines FILE [REPEAT]\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
  std::string text(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
  if (!in || !in.seekg(0).read(&text[0], static_cast<std::streamsize>(text.size()))) {
    std::perror(argv[2]);
    return 2;
  }
  const long repeat = argc > 3 ? std::atol(argv[3]) : 1;
  signal(SIGPIPE, SIG_IGN);
  for (long i = 0; i < repeat; ++i) {
    bool ok = false;
    if (mode == "big") {
      ok = write_in_pieces(text, std::size_t{8} << 20);
    } else if (mode == "pieces") {
      ok = write_in_pieces(text, std::size_t{128} << 10);
    } else if (mode == "lines") {
      ok = write_lines(text);
    } else {
      std::fprintf(stderr, "feed: unknown mode %s\n", mode.c_str());
      return 2;
    }
    if (!ok) return 2;
  }
  return 0;
}
