#include "failure_line.h"

namespace {

bool begins_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

std::string shown_command(std::string_view text) {
  std::string shown;
  shown.reserve(text.size() + 2);
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const char visible = byte < 0x20 || byte == 0x7f ? ' ' : c;
    // Both markers begin with a colon and a blank.
    if (visible == ' ' && !shown.empty() && shown.back() == ':') continue;
    shown.push_back(visible);
  }
  // The line puts the text right after its own "error: ", which would
  // begin a marker with the text's first word.
  if (begins_with(shown, "warning:") || begins_with(shown, "error:")) return '"' + shown + '"';
  return shown;
}

std::string failure_line(std::string_view what) {
  std::string line = "vsdiag-run:1: error: ";
  line.append(what);
  line.push_back('\n');
  return line;
}
