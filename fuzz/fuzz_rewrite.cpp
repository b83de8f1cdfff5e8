// rewrite_line on any bytes: what passes through is unchanged, a rewritten
// line keeps its name (with at most a drive colon in it) and its text from
// the marker on, rewriting twice changes nothing more, and told what the
// filter's search found in the line, it judges alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "marker_search.h"
#include "rewrite.h"

namespace {

bool is_suffix_view(std::string_view part, std::string_view whole) {
  return part.data() + part.size() == whole.data() + whole.size() &&
         part.size() <= whole.size();
}

void check_number(const rewrite_result& r) {
  FUZZ_REQUIRE(!r.line_digits.empty());
  FUZZ_REQUIRE(r.line_digits.find_first_not_of("0123456789") == std::string_view::npos);
  FUZZ_REQUIRE(r.line_digits.size() == 1 || r.line_digits[0] != '0');
  FUZZ_REQUIRE(!(r.negative && r.line_digits == "0"));
}

// The name holds no colon, or one drive colon: one followed by a
// backslash, or a drive letter's followed by a slash.
void check_name(std::string_view file) {
  const std::size_t colon = file.find(':');
  if (colon == std::string_view::npos) return;
  FUZZ_REQUIRE(file.find(':', colon + 1) == std::string_view::npos);
  FUZZ_REQUIRE(colon + 1 < file.size());
  const bool backslash = file[colon + 1] == '\\';
  const bool drive_letter = colon == 1 && file[2] == '/' &&
                            ((file[0] >= 'A' && file[0] <= 'Z') || (file[0] >= 'a' && file[0] <= 'z'));
  FUZZ_REQUIRE(backslash || drive_letter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const rewrite_result r = rewrite_line(line);
  const std::string text = r.text();
  FUZZ_REQUIRE(text.size() == r.size());

  // Told what the filter's search finds in the line up to its first line
  // feed, or in a longer line that these bytes begin, the judgement is the
  // same.
  const std::size_t feed = line.find('\n');
  const std::string_view whole = feed == std::string_view::npos ? line : line.substr(0, feed + 1);
  marked_line found;
  if (find_marked_lines(whole, 0, &found, 1).count == 1) {
    const std::size_t first = found.first.position;
    for (const std::size_t judged :
         {whole.size(), first + marker_size(found.first.kind) - 1, first + 1, found.colon, found.colon + 1}) {
      const std::string_view part = whole.substr(0, judged);
      FUZZ_REQUIRE(rewrite_line(part, found, 0).text() == rewrite_line(part).text());
    }
  }

  if (r.kind == line_kind::pass_through) {
    FUZZ_REQUIRE(text == line);
    return 0;
  }

  // The name is the input up to the split colon, and comes first.
  const std::size_t name = r.file.size();
  FUZZ_REQUIRE(r.file.data() == line.data());
  FUZZ_REQUIRE(name < line.size() && line[name] == ':');
  FUZZ_REQUIRE(text.compare(0, name, r.file) == 0);
  check_name(r.file);
  check_number(r);
  const std::string number = (r.negative ? "-" : "") + std::string(r.line_digits);
  FUZZ_REQUIRE(text.compare(name, number.size() + 3, "(" + number + ") ") == 0);

  // The kept text is the input from the marker to the end.
  const std::string_view marker = r.kind == line_kind::warning ? ": warning:" : ": error:";
  FUZZ_REQUIRE(is_suffix_view(r.rest, line));
  FUZZ_REQUIRE(r.rest.substr(0, marker.size()) == marker);
  FUZZ_REQUIRE(text.size() == name + number.size() + 3 + r.rest.size());
  FUZZ_REQUIRE(text.compare(text.size() - r.rest.size(), r.rest.size(), r.rest) == 0);
  if (r.kind == line_kind::error)
    FUZZ_REQUIRE(line.substr(name).find(": warning:") == std::string_view::npos);

  // A rewritten line is not a GNU-form diagnostic any more.
  const rewrite_result again = rewrite_line(text);
  FUZZ_REQUIRE(again.kind == line_kind::pass_through);
  FUZZ_REQUIRE(again.text() == text);
  return 0;
}
