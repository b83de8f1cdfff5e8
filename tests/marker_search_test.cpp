#include "marker_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

constexpr std::size_t none = std::string::npos;
constexpr std::string_view markers[] = {": warning:", ": error:"};

std::vector<block_engine> engines() {
  std::vector<block_engine> all;
  for (block_engine e : {block_engine::words, block_engine::sse2, block_engine::avx2, block_engine::neon})
    if (has_block_engine(e)) all.push_back(e);
  return all;
}

std::string name(block_engine e) {
  switch (e) {
    case block_engine::words: return "words";
    case block_engine::sse2: return "sse2";
    case block_engine::avx2: return "avx2";
    case block_engine::neon: return "neon";
  }
  return "?";
}

// find_marker by its definition, a byte at a time.
marker_scan plain_find_marker(std::string_view text, std::size_t from) {
  marker_scan scan;
  scan.position = text.size();
  scan.line_start = from;
  scan.line_end = text.size();
  for (std::size_t i = from; i < text.size(); ++i) {
    for (const std::string_view marker : markers) {
      const std::string_view here = text.substr(i, marker.size());
      if (marker.compare(0, here.size(), here) == 0) {
        scan.position = i;
        scan.cut_short = here.size() < marker.size();
        scan.kind = scan.cut_short ? marker_kind::cut_short
                    : marker == markers[0] ? marker_kind::warning
                                           : marker_kind::error;
        const std::size_t line_end = text.find('\n', i);
        scan.line_end = scan.cut_short || line_end == none ? text.size() : line_end;
        return scan;
      }
    }
    if (text[i] == '\n') scan.line_start = i + 1;
  }
  return scan;
}

// find_line_marker by its definition.
line_marker plain_find_line_marker(std::string_view line, std::size_t from) {
  const std::size_t warning = line.find(markers[0], from);
  if (warning != std::string_view::npos) return {marker_kind::warning, warning};
  const std::size_t error = line.find(markers[1], from);
  if (error != std::string_view::npos) return {marker_kind::error, error};
  return {};
}

void expect_same(const marker_scan& got, const marker_scan& want) {
  EXPECT_EQ(got.position, want.position);
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.cut_short, want.cut_short);
  EXPECT_EQ(got.line_start, want.line_start);
  EXPECT_EQ(got.line_end, want.line_end);
}

struct find_case {
  std::string text;
  std::size_t from;
  std::size_t position;  // none: the text's size, no marker
  bool cut_short;
  std::size_t line_start;
};

TEST(FindMarker, FirstMarkerOrTheStartOfOneCutShort) {
  const std::vector<find_case> cases = {
      {"", 0, none, false, 0},
      {"no marker here\n", 0, none, false, 15},
      {"a.c:1: error: x\n", 0, 5, false, 0},
      {"a.c:1: warning: x\n", 0, 5, false, 0},
      {"a: error: b: warning: c\n", 0, 1, false, 0},
      {"a: error: b: warning: c\n", 2, 11, false, 2},
      {"one\ntwo\na.c:1: error: x\nb.c:2: error: y\n", 0, 13, false, 8},
      {"one\ntwo\na.c:1: error: x\nb.c:2: error: y\n", 14, 29, false, 24},
      {"a.c:3:10: fatal error: x\n", 0, none, false, 25},
      {"x: warnin: erro: Error: ERROR: :warning: ::error:: x:  error:\n", 0, none, false, 62},
      {"x: error :error:\n", 0, none, false, 17},
      {"a.c:1: erro", 0, 5, true, 0},
      {"ok\na.c:1: warning", 0, 8, true, 3},
      {"a.c:1: ", 0, 5, true, 0},
      {"a.c:1:", 0, 5, true, 0},
      {"a.c:1: e\n", 0, none, false, 9},
      {"a.c:1: x", 0, none, false, 0},
      {"a: e\0rror:\n"s, 0, none, false, 11},
      {"\n\n\n", 1, none, false, 3},
  };
  for (const block_engine e : engines()) {
    for (const find_case& c : cases) {
      SCOPED_TRACE(name(e) + ", text: " + c.text + ", from " + std::to_string(c.from));
      marker_scan want;
      want.position = c.position == none ? c.text.size() : c.position;
      want.cut_short = c.cut_short;
      if (c.position != none)
        want.kind = c.cut_short                   ? marker_kind::cut_short
                    : c.text[c.position + 2] == 'w' ? marker_kind::warning
                                                    : marker_kind::error;
      want.line_start = c.line_start;
      want.line_end = plain_find_marker(c.text, c.from).line_end;
      expect_same(find_marker_with(e, c.text, c.from), want);
      expect_same(plain_find_marker(c.text, c.from), want);
    }
  }
}

TEST(FindMarker, EveryPlaceOfMarkerAndLineFeedAcrossTheBlocks) {
  // The search takes a round of blocks at a time, then single blocks, then
  // the last part-block: a marker, and the line feed before it, must be
  // found at every offset from the start and from the end of the text,
  // also when the text ends inside the marker. The filler is ": " pairs
  // and colons that start no marker.
  const std::string filler = ":: :x: e: w:  :";
  for (const block_engine e : engines()) {
    for (std::size_t before = 0; before < 140; before += before < 80 ? 1 : 7) {
      for (std::size_t after = 0; after < 70; after += after < 20 ? 1 : 5) {
        std::string head;
        while (head.size() < before) head += filler;
        head.resize(before);
        for (std::size_t feed = 0; feed <= before; feed += before > 40 ? 3 : 1) {
          std::string text = head;
          if (feed < before) text[feed] = '\n';  // feed == before: no line feed
          for (const std::string_view marker : markers) {
            std::string whole = text + std::string(marker) + std::string(after, 'y');
            if (after > 0) whole[whole.size() - 1 - after / 2] = '\n';  // the end of the marker's line
            SCOPED_TRACE(name(e) + ": " + whole);
            for (std::size_t from : {std::size_t{0}, before / 2, before}) {
              expect_same(find_marker_with(e, whole, from), plain_find_marker(whole, from));
              if (after == 0) {
                for (std::size_t kept = 1; kept < marker.size(); ++kept) {
                  const std::string cut = whole.substr(0, before + kept);
                  expect_same(find_marker_with(e, cut, from), plain_find_marker(cut, from));
                }
              }
            }
          }
        }
      }
    }
  }
}

TEST(FindMarker, LineFeedsWithoutAMarker) {
  // Where no marker stops the search, it still gives the last line feed,
  // wherever it lies among the blocks.
  for (const block_engine e : engines()) {
    for (std::size_t size = 1; size < 200; ++size) {
      for (std::size_t feed = 0; feed < size; ++feed) {
        std::string text(size, 'x');
        text[feed] = '\n';
        if (feed > 0) text[feed / 2] = '\n';  // an earlier one that must not win
        SCOPED_TRACE(name(e) + ", size " + std::to_string(size) + ", line feed at " + std::to_string(feed));
        expect_same(find_marker_with(e, text, 0), plain_find_marker(text, 0));
      }
    }
  }
}

// find_marked_lines by its definition: plain_find_marker from each line
// feed after a marker on.
marked_lines plain_find_marked_lines(std::string_view text, std::size_t from, std::vector<marked_line>& lines,
                                     std::size_t capacity) {
  marked_lines found;
  for (;;) {
    const marker_scan scan = plain_find_marker(text, from);
    if (scan.position == text.size() || scan.cut_short) {
      found.rest = scan;
      return found;
    }
    marked_line line;
    line.start = scan.line_start;
    line.colon = text.find(':', scan.line_start);
    line.first = {scan.kind, scan.position};
    for (std::size_t k = scan.position; k < scan.line_end && line.warning.kind == marker_kind::none; ++k)
      if (text.compare(k, markers[0].size(), markers[0]) == 0) line.warning = {marker_kind::warning, k};
    line.end = scan.line_end;
    lines.push_back(line);
    if (++found.count == capacity || scan.line_end == text.size()) return found;
    from = scan.line_end + 1;
  }
}

TEST(FindMarkedLines, EveryMarkedLineInTurnUpToTheCapacity) {
  // Lines with and without markers, of lengths around the blocks' and the
  // rounds', and a last line that may be unfinished or end in part of a
  // marker.
  const std::vector<std::string> pieces = {
      "a.c:1: warning: x\n", "plain line\n", "\n", "b.c:2: error: y: warning: z\n",
      std::string(70, ':') + ": error: long\n", "x: y\n", std::string(33, 'q') + "\n",
      "e.c:5: error: warning: w\n", "f.c:6: error: alone\n", std::string(40, 'g') + ":7: warning: w\n",
      "h.c:8: error: " + std::string(300, ' ') + ": warning: far\n"};
  for (const block_engine e : engines()) {
    for (std::size_t seed = 0; seed < 400; ++seed) {
      std::string text;
      for (std::size_t k = seed, n = 0; n < 2 + seed % 9; ++n, k = k * 7 + 3) text += pieces[k % pieces.size()];
      const std::string endings[] = {"", "c.c:3: warn", "d.c:4: error: unfinished", ":"};
      text += endings[seed % 4];
      for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{32}}) {
        const std::size_t from = seed % 3 == 0 ? 0 : seed % (text.size() / 2 + 1);
        SCOPED_TRACE(name(e) + ", capacity " + std::to_string(capacity) + ", from " + std::to_string(from) +
                     ": " + text);
        std::vector<marked_line> want_lines;
        const marked_lines want = plain_find_marked_lines(text, from, want_lines, capacity);
        std::vector<marked_line> got_lines(capacity);
        const marked_lines got = find_marked_lines_with(e, text, from, got_lines.data(), capacity);
        ASSERT_EQ(got.count, want.count);
        for (std::size_t i = 0; i < got.count; ++i) {
          EXPECT_EQ(got_lines[i].start, want_lines[i].start);
          EXPECT_EQ(got_lines[i].first.kind, want_lines[i].first.kind);
          EXPECT_EQ(got_lines[i].first.position, want_lines[i].first.position);
          EXPECT_EQ(got_lines[i].colon, want_lines[i].colon);
          // A warning marker soon after an error marker is found; of one
          // further on the search may only say that none comes before
          // where it stopped.
          const line_marker got_warning = got_lines[i].warning, want_warning = want_lines[i].warning;
          if (got_warning.kind == marker_kind::warning ||
              (want_warning.kind == marker_kind::warning && want_warning.position < want_lines[i].first.position + 200)) {
            EXPECT_EQ(got_warning.kind, want_warning.kind);
            EXPECT_EQ(got_warning.position, want_warning.position);
          } else {
            EXPECT_EQ(got_warning.kind, marker_kind::none);
            EXPECT_GT(got_warning.position, want_lines[i].first.position);
            if (want_warning.kind == marker_kind::warning) {
              EXPECT_LE(got_warning.position, want_warning.position);
            }
          }
          EXPECT_EQ(got_lines[i].end, want_lines[i].end);
        }
        const bool has_rest = want.count == 0 || (want.count < capacity && want_lines.back().end < text.size());
        if (has_rest) expect_same(got.rest, want.rest);
        // Noting colons finds the same, and no colon lies between where
        // each search started and where it says colons may begin.
        std::vector<marked_line> noted_lines(capacity);
        const marked_lines noted = find_marked_lines_noting_colons_with(e, text, from, noted_lines.data(), capacity);
        ASSERT_EQ(noted.count, got.count);
        std::size_t search_start = from;
        const auto no_colon_up_to = [&](std::size_t bound) {
          EXPECT_GE(text.find(':', search_start), bound) << "from " << search_start;
        };
        for (std::size_t i = 0; i < noted.count; ++i) {
          EXPECT_EQ(noted_lines[i].start, got_lines[i].start);
          EXPECT_EQ(noted_lines[i].first.position, got_lines[i].first.position);
          EXPECT_EQ(noted_lines[i].end, got_lines[i].end);
          no_colon_up_to(noted_lines[i].colons_from);
          search_start = noted_lines[i].end + 1;
        }
        if (has_rest) {
          expect_same(noted.rest, want.rest);
          no_colon_up_to(noted.rest.colons_from);
        }
      }
    }
  }
}

TEST(FindLineFeed, EveryPlaceFromEveryStart) {
  // Whole blocks, then the last whole block again from where they ended,
  // or bytes one by one when the text is shorter than a block.
  for (const block_engine e : engines()) {
    for (std::size_t size = 0; size < 140; ++size) {
      for (std::size_t feed = 0; feed <= size; ++feed) {
        std::string text(size, ':');
        if (feed < size) text[feed] = '\n';
        if (feed + 3 < size) text[feed + 3] = '\n';  // a later one that must not win
        for (std::size_t from = 0; from <= size; from += from < 40 ? 1 : 13) {
          SCOPED_TRACE(name(e) + ", size " + std::to_string(size) + ", line feed at " + std::to_string(feed) +
                       ", from " + std::to_string(from));
          const std::size_t found = text.find('\n', from);
          EXPECT_EQ(find_line_feed_with(e, text, from), found == none ? size : found);
        }
      }
    }
  }
}

TEST(FindLineMarker, AWarningAnywhereWinsOverAnError) {
  const struct {
    std::string line;
    std::size_t from;
    marker_kind kind;
    std::size_t position;
  } cases[] = {
      {"a.c:1: error: x\n", 5, marker_kind::error, 5},
      {"a.c:1: warning: x\n", 5, marker_kind::warning, 5},
      {"a.c:1: error: x: warning: y\n", 5, marker_kind::warning, 15},
      {"a.c:1: warning: x: error: y\n", 5, marker_kind::warning, 5},
      {"a.c:1: error: x: error: y\n", 5, marker_kind::error, 5},
      {"a.c:1: error: x: error: y\n", 6, marker_kind::error, 15},
      {"a.c:1: fatal error: x\n", 5, marker_kind::none, 0},
      {"a.c:1: warning", 5, marker_kind::none, 0},
      {"a.c:1: error:", 5, marker_kind::error, 5},
      {"", 0, marker_kind::none, 0},
  };
  for (const block_engine e : engines()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(name(e) + ": " + c.line);
      const line_marker m = find_line_marker_with(e, c.line, c.from);
      EXPECT_EQ(m.kind, c.kind);
      if (c.kind != marker_kind::none) {
        EXPECT_EQ(m.position, c.position);
      }
    }
  }
}

TEST(FindLineMarker, EveryPlaceOfAnErrorAndALaterWarning) {
  for (const block_engine e : engines()) {
    for (std::size_t error = 0; error < 90; ++error) {
      for (std::size_t gap = 0; gap < 90; gap += gap < 40 ? 1 : 9) {
        for (const bool warning : {false, true}) {
          std::string line = std::string(error, ':') + ": error:" + std::string(gap, ' ');
          if (warning) line += ": warning:";
          line += "\n";
          SCOPED_TRACE(name(e) + ": " + line);
          const line_marker got = find_line_marker_with(e, line, 0);
          const line_marker want = plain_find_line_marker(line, 0);
          EXPECT_EQ(got.kind, want.kind);
          EXPECT_EQ(got.position, want.position);
        }
      }
    }
  }
}

TEST(MarkerAt, WholeCutShortOrNone) {
  const struct {
    std::string bytes;
    marker_kind kind;
  } cases[] = {
      {": warning: x", marker_kind::warning}, {": warning:", marker_kind::warning},
      {": error: x", marker_kind::error},     {": error:", marker_kind::error},
      {": error:x", marker_kind::error},      {": warnin", marker_kind::cut_short},
      {": err", marker_kind::cut_short},      {": ", marker_kind::cut_short},
      {":", marker_kind::cut_short},          {": warn: x", marker_kind::none},
      {": Error: x", marker_kind::none},      {": x", marker_kind::none},
      {": errors", marker_kind::none},        {":: error:", marker_kind::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(marker_at(c.bytes.data(), c.bytes.size()), c.kind);
  }
}

}  // namespace
