/*
 * Blanks control bytes one for one, and joins the added line from parts taken unchanged.
 */
#include "failure_line.h"

std::string shown_command(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Where char is signed, 0xC3 would be -61, below 0x20, and UTF-8 text would be blanked.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = ' ';
  }
  return shown;
}

std::string failure_line(std::string_view what, std::string_view line_end) {
  std::string line = "vsdiag-run: error: ";
  line.append(what);
  line.append(line_end);
  return line;
}
