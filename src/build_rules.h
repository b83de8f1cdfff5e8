// vsdiag-run's rules beyond vsdiag's, as one table: every line of the
// filter's output is judged once, in the order the build printed it, by
// the rows of the table in turn, and the first row that claims the line
// decides what is written for it. The filter hands each line over in its
// own pass (run_filter_with_rules, below), a line it rewrote by its parts. A row claims only a line in the form its
// tool writes: a program's own line begins with the program's name, a
// place's line with the place, so that the same words quoted in a source
// line, a commit message or a test's output pass through. The rows list
// each cause of a failed build as one entry, at a name that opens from
// vsdiag-run's folder (`rows_` in build_rules.cpp has them all):
// - GCC's and Clang's fatal errors: src/a.c(1) : fatal error: x;
// - GCC's diagnostics in the build's language, with the English kind;
// - GNU ld's errors at a source place: src/a.c(5) : error: undefined
//   reference to `f'; those at an object's section: ld: error: a.c:(.text+0x5): ...;
// - lld's places below its error: src/a.c(5) : error: undefined symbol: f;
// - make's own errors: Makefile(2) : error: missing separator.  Stop. and
//   make: error: No rule to make target 'x'.  Stop.;
// - make's and ninja's directory lines, followed so that the relative
//   names of every listed line, vsdiag's rewritten ones included, open the
//   file the build meant, and stay as printed where that is in doubt.
#ifndef VSDIAG_BUILD_RULES_H_
#define VSDIAG_BUILD_RULES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "directories.h"
#include "filter.h"
#include "rule_messages.h"

/// Whether a name at the start of a line is one a tool wrote there, and
/// whether it reads the same to every rule: the answers for the names
/// asked last, a slot for each, as a build names a few files again and
/// again.
class name_memo {
 public:
  bool tool_written(std::string_view name) {
    // Source text and words, mostly: no need to forget a name for them.
    if (name.empty() || name[0] == ' ' || (name[0] != '/' && name[0] != '\\' && (name.size() < 2 || name[1] != ':') &&
                                           std::memchr(name.data(), ' ', name.size()) != nullptr))
      return false;
    return test(name).tool_written;
  }
  bool plain(std::string_view name) {
    if (name.empty() || name[0] == ' ') return false;
    return test(name).plain;
  }

 private:
  struct answer {
    std::string name;
    bool tool_written = false;  // of the empty name, until asked
    bool plain = false;
  };
  const answer& test(std::string_view name);
  static constexpr std::size_t answer_count = 256;  // a slot for each value of a key's top byte
  answer answers_[answer_count];
};

/// What the rules made of one line.
struct judgement {
  std::string_view row;  // the name of the row that claimed it; empty when none did
  bool error = false;    // it is an error entry that vsdiag's rule did not count
};

/// The rules, with what they learn of the build as its lines go by.
class build_rules {
 public:
  build_rules(directory_tracker directories, rule_messages messages)
      : directories_(std::move(directories)), messages_(messages) {}

  /// Appends what to write for `line`, one line of the filter's output
  /// with its line feed where it has one, to `out`, when a row changes it,
  /// and says which row claimed it. A line without a colon is no input of
  /// the rules: it changes nothing, not even what the line before told.
  judgement judge_line(std::string_view line, std::string& out);
  /// judge_line for a line whose first colon is at `colon`.
  judgement judge_line(std::string_view line, std::size_t colon, std::string& out);
  /// judge_line, saying only whether the line is an error entry.
  bool judge(std::string_view line, std::string& out) { return judge_line(line, out).error; }
  bool judge(std::string_view line, std::size_t colon, std::string& out) { return judge_line(line, colon, out).error; }
  /// judge_line for a line that vsdiag's rule rewrote to `file(...) rest`,
  /// whose rest begins with ": error:" when `error`, else ": warning:",
  /// given its parts, of which the rules judge the first `rest_judged`
  /// bytes of the rest: the name to write for `file`, `file` itself when it
  /// stays; nothing when the line must be judged by its whole text.
  std::optional<std::string_view> rewritten_name(std::string_view file, bool error, std::size_t rest_judged);
  /// The loop judges by these rules (see filter_loop.h).
  static constexpr bool judges = true;

  /// The names of the rows, in the order they are tried.
  static std::size_t row_count();
  static std::string_view row_name(std::size_t row);

  struct line_view;  // one line, taken apart as the rows read it
  enum class verdict;

 private:
  // One row of the table: its name, and its judge, which claims a line or
  // leaves it to the next row.
  // What a line must be for the row to judge it: what it begins with (a
  // place, a program's name, which program), or what the line before told.
  enum class needs {
    place,
    program,
    other_program,  // a program's, none of those below
    no_program,
    make,
    ninja,
    linker,          // ld, lld or mold
    rewritten,       // a program's whose name ends with ')', as vsdiag's "a.c(1) : ..." reads
    lld_places,      // ">>> " after lld's error
    after_function,  // after ld's "in function" line
    cmake,           // "CMake "
    context_words,   // GCC's include or inlining site, or the include chain goes on
  };
  struct row {
    std::string_view name;
    needs trigger;
    verdict (build_rules::*judge)(const line_view&, std::string&);
  };
  static const row rows_[];
  static constexpr std::size_t trigger_count = static_cast<std::size_t>(needs::context_words) + 1;
  static const std::array<std::uint32_t, trigger_count> rows_by_trigger_;  // a bit a row, by its place in rows_
  static std::uint32_t rows_needing(needs trigger) { return rows_by_trigger_[static_cast<std::size_t>(trigger)]; }
  std::uint32_t rows_meeting(const line_view& l) const;
  static const std::size_t row_count_;
  // The rows (see rows_ in build_rules.cpp).
  verdict lld_place(const line_view& l, std::string& out);
  verdict rewritten(const line_view& l, std::string& out);
  verdict fatal_error(const line_view& l, std::string& out);
  verdict make_error_at_place(const line_view& l, std::string& out);
  verdict translated_kind(const line_view& l, std::string& out);
  verdict ld_error_after_function(const line_view& l, std::string& out);
  verdict make_error(const line_view& l, std::string& out);
  verdict make_ended(const line_view& l, std::string& out);
  verdict make_directory(const line_view& l, std::string& out);
  verdict ninja_directory(const line_view& l, std::string& out);
  verdict ninja_ended(const line_view& l, std::string& out);
  verdict lld_error(const line_view& l, std::string& out);
  verdict ld_function(const line_view& l, std::string& out);
  verdict ld_error(const line_view& l, std::string& out);
  verdict windows_make_process(const line_view& l, std::string& out);
  verdict translated_program_kind(const line_view& l, std::string& out);
  verdict gcc_note(const line_view& l, std::string& out);
  verdict gcc_required_from(const line_view& l, std::string& out);
  verdict gcc_include_site(const line_view& l, std::string& out);
  verdict gcc_inlined_from(const line_view& l, std::string& out);
  verdict meson_error(const line_view& l, std::string& out);
  verdict cmake_message(const line_view& l, std::string& out);
  verdict make_recipe_failed(const line_view& l, std::string& out);
  verdict ninja_error(const line_view& l, std::string& out);
  verdict linker_own_error(const line_view& l, std::string& out);
  verdict gold_function_error(const line_view& l, std::string& out);
  verdict msvc_link_error(const line_view& l, std::string& out);

  verdict linker_place(std::string_view text, std::string_view end, std::string& out);
  void append_second_place(std::string_view message, std::string_view end, std::string& out);
  // The one writer of an entry at a place: file(line[,column]) : kind: message.
  void append_entry(std::string_view file, std::string_view line_number, std::string_view column,
                    std::string_view kind, std::string_view message, std::string_view end, std::string& out);

  directory_tracker directories_;
  rule_messages messages_;  // in the languages the build speaks
  name_memo names_;
  // What a line tells the rows of the next one; set by the rows, and
  // cleared for every line in judge_line alone.
  struct context {
    std::string lld_message;      // lld's (or mold's) error whose places follow
    bool lld_duplicate = false;   // that error is a duplicate symbol's
    int lld_places = 0;           // its places listed so far
    bool after_function = false;  // ld's "in function" line
    bool include_chain = false;   // GCC's "In file included from" or its "from" lines
    bool tells() const { return !lld_message.empty() || after_function || include_chain; }
  };
  context before_;  // what the line before told
  context now_;     // what this line tells
  void next_line();  // this line's context becomes the line before's
  // Whether an error was listed since make's last line of a failed recipe,
  // and the level of that make: a make's failed recipe with no error
  // listed before it, and not its sub-make's failure, is its own cause.
  bool cause_listed_ = false;
  int failed_level_ = -2;  // none yet
};

/// vsdiag-run's filter: run_filter, with the column of each rewritten line
/// kept after its line number where the line gives one, `src/a.c(12,5) :
/// error: x` (the form MSBuild, Visual Studio and VS Code read as a
/// column), and every line judged by `rules`, in the same pass, on the
/// bytes the filter judges it on, as the filter writes it. The status
/// counts the error entries of the rules as those of vsdiag's rule.
int run_filter_with_rules(filter_io& io, build_rules& rules, const filter_sizes& sizes = {});

#endif  // VSDIAG_BUILD_RULES_H_
