/*
 * Builds text shaped like a large C++ build's output, one block per call. append_block appends
 * either one line of make's chatter or a compile command, which a diagnostic for the same file may
 * follow. The lines are put together from the word lists below by pick and fill. Each choice is a
 * draw that moves state_ on, so adding, dropping or reordering a draw changes the text after it
 * for a given seed.
 */
#include "log_generator.h"

#include <string>

namespace {

// Callers pass a list's length to pick by hand, here 8, so a list that changes in size needs its
// count changed too.
const char* const directories[] = {"src/core", "src/net", "src/storage", "src/ui/widgets",
                                   "lib/parser", "lib/codec", "tools/import", "third/zstd"};
const char* const stems[] = {"session", "buffer_pool", "connection", "index_writer", "layout",
                             "tokenizer", "frame_decoder", "scheduler", "render_queue", "options"};
const char* const identifiers[] = {"count", "offset", "handle", "result", "it", "size", "node",
                                   "entry", "callback", "flags"};
const char* const warnings[] = {
    "unused variable '%' [-Wunused-variable]",
    ("comparison of integer expressions of different signedness: 'int' and 'std::size_t' "
     "{aka 'long unsigned int'} [-Wsign-compare]"),
    "'%' may be used uninitialized [-Wmaybe-uninitialized]",
    "unused parameter '%' [-Wunused-parameter]",
    "implicit conversion loses integer precision: 'long' to 'int' [-Wshorten-64-to-32]",
    "declaration of '%' shadows a previous local [-Wshadow]",
};
const char* const errors[] = {
    "expected ';' before '}' token",
    "'%' was not declared in this scope",
    "no matching function for call to 'make_entry(int&, const char [4])'",
    "use of undeclared identifier '%'",
    "invalid conversion from 'const char*' to 'char*' [-fpermissive]",
};
// fill puts the same word in for each '%', so the first entry names one loop variable three times.
const char* const code[] = {
    "    for (int % = 0; % < items.size(); ++%) {",
    "  auto % = registry.lookup(key, options.timeout);",
    "  return std::accumulate(begin, end, %, std::plus<>());",
    "    if (% = next_frame(stream)) break;",
    "  std::unique_ptr<Node> % = std::make_unique<Node>(parent, depth + 1);",
};

// Replaces each '%' in `pattern` with `word`.
std::string fill(const char* pattern, const char* word) {
  std::string s;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '%') s += word; else s += *p;
  }
  return s;
}

}  // namespace

// state_ must not be zero, since shifts and xors would keep it there and each draw would give 0;
// the constructor's seed | 1 sees to that. The product is only returned, not stored back.
std::uint64_t log_generator::next() {
  // xorshift64*: the same sequence on every platform and compiler.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1DULL;
}

std::string log_generator::source_file() {
  return std::string(pick(directories, 8)) + "/" + pick(stems, 10) +
         (below(4) ? ".cpp" : ".c");
}

std::string log_generator::header_file() {
  return std::string("/home/dev/project/include/") + pick(stems, 10) + ".h";
}

// depth bounds the recursion: 0 gives a leaf, and a template nests one or two types of depth - 1,
// so depth 4 holds 16 leaves at most. Above 0, one call in three stops early with a leaf.
std::string log_generator::type_name(int depth) {
  static const char* const leaves[] = {"int", "std::__cxx11::basic_string<char>", "double",
                                       "project::core::Entry", "unsigned long"};
  static const char* const templates[] = {"std::vector", "std::map", "std::unordered_map",
                                          "std::pair", "std::shared_ptr", "std::optional"};
  if (depth == 0 || below(3) == 0) return pick(leaves, 5);
  std::string t = std::string(pick(templates, 6)) + "<" + type_name(depth - 1);
  if (below(2)) t += ", " + type_name(depth - 1);
  return t + ">";
}

void log_generator::compile_command(std::string& out, const std::string& file) {
  // Twenty commands in a row share a percentage, and after 100 it starts again at 0. With
  // progress_ at 140 it is 7, which the two tests below pad to "[  7%]".
  const std::size_t percent = (progress_++ / 20) % 101;
  out += "[";
  if (percent < 100) out += ' ';
  if (percent < 10) out += ' ';
  out += std::to_string(percent) + "%] Building CXX object " + file + ".o\n";
  out += "/usr/bin/c++ -DPROJECT_VERSION=\\\"4.2.1\\\" -DNDEBUG -D_GNU_SOURCE "
         "-I/home/dev/project/include -I/home/dev/project/build/generated "
         "-isystem /usr/include/boost -O2 -g -fPIC -Wall -Wextra -Wpedantic -std=c++17 "
         "-MD -MT CMakeFiles/project.dir/" + file + ".o -MF CMakeFiles/project.dir/" + file +
         ".o.d -o CMakeFiles/project.dir/" + file + ".o -c /home/dev/project/" + file + "\n";
}

void log_generator::excerpt(std::string& out, std::size_t line, std::size_t column) {
  const std::string number = std::to_string(line);
  // Padding to five places puts the code at the ninth character, level with the text of the caret
  // line below. The size test keeps 5 - number.size() from wrapping round for longer numbers.
  out += std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + " | " +
         fill(pick(code, 5), pick(identifiers, 10)) + "\n";
  out += "      | " + std::string(column, ' ') + "^" + std::string(below(12), '~') + "\n";
}

void log_generator::diagnostic(std::string& out, const std::string& file) {
  const std::size_t line = 1 + below(2400);
  const std::size_t column = 1 + below(60);
  // Decided once per diagnostic, so that the "In member function" line and the "1 warning
  // generated." line do not both appear in it.
  const bool clang = below(3) == 0;
  if (below(3) == 0) {
    const bool chain = below(2);
    out += "In file included from " + header_file() + ":" + std::to_string(1 + below(40)) +
           (chain ? ",\n" : ":\n");
    if (chain) out += "                 from /home/dev/project/" + file + ":12:\n";
  }
  if (!clang && below(2)) out += file + ": In member function 'void project::" +
                                 pick(stems, 10) + "::run(" + type_name(2) + ")':\n";
  const bool is_error = below(4) == 0;
  const char* kind = is_error ? "error" : "warning";
  const char* message = is_error ? pick(errors, 5) : pick(warnings, 6);
  out += file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + kind + ": " +
         fill(message, pick(identifiers, 10)) + "\n";
  excerpt(out, line, column);
  // The length goal is drawn again at each test of the inner loop, from 300 to 1,999, so a note
  // stops growing at the first draw that it has reached.
  const std::size_t notes = below(4);
  for (std::size_t i = 0; i < notes; ++i) {
    // Template notes are the long lines of a C++ build: 300 to 2,000 bytes.
    std::string note = header_file() + ":" + std::to_string(1 + below(900)) + ":" +
                       std::to_string(1 + below(40)) + ": note: candidate: 'template<class T> " +
                       "void project::emit(const T&) [with T = ";
    while (note.size() < 300 + below(1700)) note += type_name(4) + "; U = ";
    out += note + type_name(1) + "]'\n";
    if (below(2)) excerpt(out, 1 + below(900), 1 + below(40));
  }
  if (clang && below(2)) out += "1 warning generated.\n";
}

void log_generator::append_block(std::string& out) {
  // Of the 20 values, 16 lead to a compile command, and three in five of those to a diagnostic:
  // 0.8 * 0.6, or about 48 blocks in 100.
  const std::size_t choice = below(20);
  if (choice == 0) {
    out += "make[2]: Entering directory '/home/dev/project/build'\n";
  } else if (choice == 1) {
    out += "make[2]: Leaving directory '/home/dev/project/build'\n";
  } else if (choice == 2) {
    out += "make[1]: *** [CMakeFiles/Makefile2:" + std::to_string(100 + below(900)) +
           ": CMakeFiles/project.dir/all] Error 2\n";
  } else if (choice == 3) {
    // Drawn at random, without touching progress_, so it can be lower than the percentage of the
    // compile line before it.
    out += "[" + std::to_string(below(100)) + "%] Linking CXX static library libproject_" +
           pick(stems, 10) + ".a\n";
  } else {
    const std::string file = source_file();
    compile_command(out, file);
    // About one line in ten is a warning or an error.
    if (below(5) < 3) diagnostic(out, file);
  }
}
