// The folders of a build followed from its directory lines, and the names
// printed there resolved from vsdiag-run's folder: over small trees made
// in a folder of the test's own, and over names a fake disk holds where
// the count of its questions matters.
#include "directories.h"
#include "file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Every allocation of this program counted while `counting` is set: a
// name the tracker has answered before must cost none.
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// GCC takes the free below, inlined where a delete meets a new it cannot
// see is this one, for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

// The disk's answers, each question counted by the name asked.
std::map<std::string, int>& asked() {
  static std::map<std::string, int> names;
  return names;
}
bool disk_is_file(const std::string& name) {
  ++asked()[name];
  std::error_code e;
  return fs::is_regular_file(name, e);
}
bool disk_same_file(const std::string& a, const std::string& b) {
  std::error_code e;
  return fs::equivalent(a, b, e);
}

// A fake disk of names, for Windows names and counts.
std::set<std::string>& files() {
  static std::set<std::string> names;
  return names;
}
bool fake_is_file(const std::string& name) {
  ++asked()[name];
  return files().count(name) > 0;
}

// A tree of files under a new folder of the temporary folder, removed at
// the end; "home" is vsdiag-run's folder, "x -> y" makes x a link to y.
class tree {
 public:
  explicit tree(const std::vector<std::string>& entries) {
    std::random_device seed;
    root_ = fs::canonical(fs::temp_directory_path()) / ("vsdiag_directories_" + std::to_string(seed()));
    fs::create_directories(root_ / "home");
    for (const std::string& e : entries) {
      const std::size_t arrow = e.find(" -> ");
      const fs::path at = root_ / e.substr(0, arrow);
      fs::create_directories(at.parent_path());
      if (arrow != std::string::npos) {
        fs::create_directory_symlink(e.substr(arrow + 4), at);
      } else if (e.back() == '/') {
        fs::create_directories(at);
      } else {
        std::ofstream(at.string()) << "x\n";
      }
    }
  }
  ~tree() {
    std::error_code e;
    fs::remove_all(root_, e);
  }
  std::string root() const { return root_.generic_string(); }
  std::string home() const { return root() + "/home"; }

 private:
  fs::path root_;
};

// Steps of a build, one a line: "enter F N", "leave F N", "end N",
// "ninja F", "ninja end", and "NAME -> LISTED" for a name printed then and
// what is listed; ~ stands for home, @ for the tree's root.
void run_steps(directory_tracker& t, const std::string& steps, const std::string& home, const std::string& root) {
  auto expand = [&](std::string s) {
    if (!s.empty() && s[0] == '~') s = home + s.substr(1);
    if (!s.empty() && s[0] == '@') s = root + s.substr(1);
    return s;
  };
  std::istringstream lines(steps);
  std::string line;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::istringstream words(line);
    std::string verb, what, third;
    words >> verb >> what >> third;
    if (verb.empty()) continue;
    if (verb == "enter") {
      t.enter(expand(what), std::stoi(third));
    } else if (verb == "leave") {
      t.leave(expand(what), std::stoi(third));
    } else if (verb == "end") {
      t.end_level(std::stoi(what));
    } else if (verb == "ninja" && what == "end") {
      t.end_ninja();
    } else if (verb == "ninja") {
      t.enter_ninja(expand(what));
    } else {
      ASSERT_EQ(what, "->");
      EXPECT_EQ(t.resolve(verb), expand(third));
    }
  }
}

struct tree_case {
  const char* title;
  std::vector<std::string> tree;
  const char* steps;
};

void check_trees(const std::vector<tree_case>& cases, same_file_test same_file = disk_same_file) {
  for (const tree_case& c : cases) {
    SCOPED_TRACE(c.title);
    const tree files(c.tree);
    // The names of the system the test runs on, as vsdiag-run takes them.
    directory_tracker t(files.home(), windows_file_names, disk_is_file, same_file);
    run_steps(t, c.steps, files.home(), files.root());
  }
}

TEST(NormalizePath, StepsTakenOutLexically) {
  const struct {
    const char* path;
    bool windows;
    const char* normal;
  } cases[] = {
      {"/p/lib/../src/./a.c", false, "/p/src/a.c"},
      {"/p//lib/", false, "/p/lib"},
      {"../a.c", false, "../a.c"},
      {"lib/../../a.c", false, "../a.c"},
      {"/..", false, "/"},
      {"a\\b", false, "a\\b"},
      {"C:\\p\\lib\\..\\a.c", true, "C:/p/a.c"},
      {"/c/p/lib", true, "C:/p/lib"},
      {"/c", true, "C:/"},
      {"/cd/p", true, "/cd/p"},
      {"\\\\server\\share\\a.c", true, "//server/share/a.c"},
      {"Z:/p/./x", true, "Z:/p/x"},
      {".", false, "."},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.path, c.windows), c.normal) << c.path;
}

// A name is changed only when exactly one candidate (the folders entered
// and not ended, and home) holds it.
TEST(DirectoryTracker, OnlyANameOneCandidateHoldsIsChanged) {
  check_trees({
      {"the top make compiles beside its sub-make (make -j), or a recipe runs cd ..",
       {"home/src/util.c", "home/sub/src/util.c", "home/sub/only.c", "home/Makefile", "home/sub/Makefile"},
       "enter ~/sub 1\n"
       "src/util.c -> src/util.c\n"
       "Makefile -> Makefile\n"
       "only.c -> sub/only.c\n"
       "./only.c -> sub/only.c\n"
       "none.c -> none.c\n"
       "/abs/only.c -> /abs/only.c\n"
       "leave ~/sub 1\n"
       "only.c -> only.c\n"},
      {"sequential sub-makes with same-named files, home holding none",
       {"home/sub1/util.c", "home/sub2/util.c"},
       "enter ~/sub1 1\n"
       "util.c -> sub1/util.c\n"
       "leave ~/sub1 1\n"
       "enter ~/sub2 1\n"
       "util.c -> sub2/util.c\n"
       "leave ~/sub2 1\n"
       "util.c -> util.c\n"
       "enter ~/sub1 1\n"
       "util.c -> sub1/util.c\n"},
      {"sub-makes side by side (make -j); one file that two of them name is one",
       {"home/a/src/x.c", "home/b/src/x.c", "home/a/only_a.c", "home/c/x.c"},
       "enter ~/a 1\n"
       "enter ~/b 1\n"
       "only_a.c -> a/only_a.c\n"
       "../c/x.c -> c/x.c\n"
       "src/x.c -> src/x.c\n"
       "leave ~/b 1\n"
       "src/x.c -> a/src/x.c\n"},
      {"three levels",
       {"home/a/b/c/x.c", "home/a/y.c", "home/a/b/z.c", "home/a/b/c/z.c"},
       "enter ~/a 1\n"
       "enter ~/a/b 2\n"
       "enter ~/a/b/c 3\n"
       "x.c -> a/b/c/x.c\n"
       "y.c -> a/y.c\n"
       "z.c -> z.c\n"
       "../z.c -> a/b/z.c\n"
       "leave ~/a/b/c 3\n"
       "x.c -> x.c\n"
       "z.c -> a/b/z.c\n"},
      {"the same folder entered twice is one candidate, ended by its last Leaving line",
       {"home/sub/only.c"},
       "enter ~/sub 1\n"
       "enter ~/sub 1\n"
       "enter ~/sub 2\n"
       "only.c -> sub/only.c\n"
       "leave ~/sub 2\n"
       "leave ~/sub 1\n"
       "only.c -> sub/only.c\n"
       "leave ~/sub 1\n"
       "only.c -> only.c\n"},
      {"home entered is no other candidate",
       {"home/x.c", "home/sub/y.c"},
       "enter ~ 1\n"
       "x.c -> x.c\n"
       "enter ~/sub 2\n"
       "y.c -> sub/y.c\n"},
      {"relative folders are taken from the folder entered last at a lower level",
       {"home/sub/inner/x.c", "home/sub/other/y.c"},
       "enter sub 1\n"
       "enter inner 2\n"
       "x.c -> sub/inner/x.c\n"
       "leave inner 2\n"
       "enter other 2\n"
       "y.c -> sub/other/y.c\n"},
      {"Leaving lines that match nothing change nothing",
       {"home/sub/x.c"},
       "enter ~/sub 1\n"
       "leave ~/other 1\n"
       "leave ~/sub 2\n"
       "x.c -> sub/x.c\n"},
      {"outside home: absolute; a folder that is not there holds nothing",
       {"out/x.c", "home/y.c"},
       "enter @/out 1\n"
       "x.c -> @/out/x.c\n"
       "enter @/gone 2\n"
       "x.c -> @/out/x.c\n"
       "y.c -> y.c\n"},
      {"a build folder's names climb out of it",
       {"home/build/", "home/src/b.c"},
       "enter ~/build 1\n"
       "../src/b.c -> src/b.c\n"
       "../../home/src/b.c -> src/b.c\n"},
  });
}

// Folders that print no Leaving line: ninja's, a killed or stopped make's.
TEST(DirectoryTracker, FoldersWithoutLeavingLinesEnd) {
  check_trees({
      {"ninja's second Entering line replaces the first",
       {"home/build/gen.c", "home/build/build/gen2.c", "home/src/b.c"},
       "ninja build\n"
       "gen.c -> build/gen.c\n"
       "ninja build\n"
       "gen.c -> build/gen.c\n"
       "gen2.c -> gen2.c\n"
       "../src/b.c -> src/b.c\n"
       "ninja end\n"
       "gen.c -> gen.c\n"
       "ninja build\n"
       "gen.c -> build/gen.c\n"},
      {"ninja run by a sub-make or by its parent: its folder from either",
       {"home/sub/build/g.c", "home/build/h.c", "home/sub/build/k.c", "home/build/k.c"},
       "enter ~/sub 1\n"
       "ninja build\n"
       "g.c -> sub/build/g.c\n"
       "h.c -> build/h.c\n"
       "k.c -> k.c\n"
       "leave ~/sub 1\n"
       "g.c -> sub/build/g.c\n"
       "ninja end\n"
       "g.c -> g.c\n"},
      {"a killed make ends its level and deeper ones, ninja's folder under it too",
       {"home/a/x.c", "home/a/b/y.c", "home/a/b/build/z.c"},
       "enter ~/a 1\n"
       "enter ~/a/b 2\n"
       "ninja build\n"
       "z.c -> a/b/build/z.c\n"
       "end 2\n"
       "y.c -> y.c\n"
       "z.c -> z.c\n"
       "x.c -> a/x.c\n"
       "end 1\n"
       "x.c -> x.c\n"},
      {"the top make stopped ends all",
       {"home/a/x.c", "home/build/g.c"},
       "enter ~/a 1\n"
       "ninja build\n"
       "end -1\n"
       "x.c -> x.c\n"
       "g.c -> g.c\n"},
      {"ninja's folder entered above the level killed stays",
       {"home/build/g.c", "home/a/x.c"},
       "ninja build\n"
       "enter ~/a 1\n"
       "end 1\n"
       "g.c -> build/g.c\n"},
  });
}

#ifndef _WIN32
// A ".." through a linked folder goes where the link goes, not back to
// the folder lexically before it.
TEST(DirectoryTracker, DotDotThroughLinksIsNotShortened) {
  const std::vector<std::string> linked = {"home/sub/x.h", "home/sub/inc -> ../../elsewhere/inc",
                                           "elsewhere/inc/", "elsewhere/x.h",   "home/sub/lib/",
                                           "home/sub/y.h",   "home/bld -> ../real/bld",
                                           "real/bld/",      "real/src/b.c",    "home/src/b.c"};
  check_trees({
      {"with the same-file test",
       linked,
       "enter ~/sub 1\n"
       "inc/../x.h -> sub/inc/../x.h\n"
       "lib/../y.h -> sub/y.h\n"
       "leave ~/sub 1\n"
       "ninja bld\n"
       "../src/b.c -> bld/../src/b.c\n"},
  });
  check_trees({{"without it",
                linked,
                "enter ~/sub 1\n"
                "inc/../x.h -> sub/inc/../x.h\n"
                "lib/../y.h -> sub/lib/../y.h\n"
                "../sub/y.h -> sub/y.h\n"}},
              nullptr);
}
#endif

TEST(DirectoryTracker, WindowsNames) {
  files() = {"C:/p/lib/src/x.c", "C:/q/y.c", "C:/p/lib/z.h"};
  directory_tracker t("C:\\p", true, fake_is_file);
  t.enter("C:/p/lib", 1);
  EXPECT_EQ(t.resolve("src\\x.c"), "lib/src/x.c");
  EXPECT_EQ(t.resolve("inc/../z.h"), "lib/z.h");  // Windows itself takes ".." out lexically
  EXPECT_EQ(t.resolve("D:/x.c"), "D:/x.c");
  EXPECT_EQ(t.resolve("/c/p/lib/z.h"), "/c/p/lib/z.h");
  t.leave("c:/P/LIB", 1);  // case does not matter
  EXPECT_FALSE(t.away());
  t.enter("/c/q", -1);  // MSYS2's make
  EXPECT_EQ(t.resolve("y.c"), "C:/q/y.c");
  t.leave("C:\\q", -1);
  EXPECT_FALSE(t.away());
}

TEST(DirectoryTracker, NoHomeResolvesNothing) {
  files() = {"/p/lib/a.c"};
  directory_tracker t("", false, fake_is_file);
  t.leave("lib", 1);  // before anything was entered
  t.enter("/p/lib", 1);
  t.enter("lib", 2);
  t.enter_ninja("build");
  EXPECT_FALSE(t.away());
  EXPECT_EQ(t.resolve("a.c"), "a.c");
  t.leave("lib", 2);
  t.leave("/p/lib", 1);
  t.end_level(-1);
  t.end_ninja();
  EXPECT_EQ(t.resolve("a.c"), "a.c");
}

// The disk is asked once per name and folder, however often the folders
// are entered again or side by side; a name answered before costs nothing.
TEST(DirectoryTracker, TheDiskIsAskedOncePerNameAndFolder) {
  files() = {"/p/sub1/util.c", "/p/sub2/util.c", "/p/sub1/a.c", "/p/b.c"};
  asked().clear();
  directory_tracker t("/p", false, fake_is_file);
  for (int round = 0; round < 3; ++round) {
    for (const char* sub : {"/p/sub1", "/p/sub2"}) {
      t.enter(sub, 1);
      for (int k = 0; k < 5; ++k)
        for (const char* name : {"util.c", "a.c", "b.c", "none.c"}) t.resolve(name);
      t.enter("/p/sub3", 2);  // side by side, a set of folders of its own
      for (const char* name : {"util.c", "a.c"}) t.resolve(name);
      t.leave("/p/sub3", 2);
      t.leave(sub, 1);
    }
  }
  std::set<std::string> expected;
  for (const char* folder : {"/p", "/p/sub1", "/p/sub2", "/p/sub3"})
    for (const char* name : {"util.c", "a.c", "b.c", "none.c"}) expected.insert(std::string(folder) + "/" + name);
  for (const char* name : {"b.c", "none.c"}) expected.erase(std::string("/p/sub3/") + name);
  std::set<std::string> seen;
  for (const auto& a : asked()) {
    EXPECT_EQ(a.second, 1) << a.first;
    seen.insert(a.first);
  }
  EXPECT_EQ(seen, expected);

  // A hit: no question, no allocation, the same text.
  t.enter("/p/sub1", 1);
  const std::string first(t.resolve("a.c"));
  const std::size_t questions = asked().size();
  allocations = 0;
  counting = true;
  const std::string_view again = t.resolve("a.c");
  const std::string_view unchanged = t.resolve("util.c");
  counting = false;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(unchanged, "sub1/util.c");
  EXPECT_EQ(asked().size(), questions);
}

// With very many folders side by side no name is changed and nothing is
// asked, so that a line costs the same whatever their number.
TEST(DirectoryTracker, PastTheCandidatesCapNothingIsAsked) {
  files() = {"/p/d0/only.c"};
  asked().clear();
  directory_tracker t("/p", false, fake_is_file);
  std::size_t entered = 0;
  for (; entered + 1 < directory_tracker::max_candidates; ++entered) t.enter("/p/d" + std::to_string(entered), 1);
  EXPECT_EQ(t.resolve("only.c"), "d0/only.c");  // home and 31 folders: each asked
  EXPECT_EQ(asked().size(), directory_tracker::max_candidates);
  t.enter("/p/d" + std::to_string(entered), 1);
  asked().clear();
  EXPECT_EQ(t.resolve("only.c"), "only.c");
  EXPECT_EQ(t.resolve("other.c"), "other.c");
  EXPECT_TRUE(asked().empty());
  t.leave("/p/d" + std::to_string(entered), 1);
  EXPECT_EQ(t.resolve("only.c"), "d0/only.c");
  EXPECT_TRUE(asked().empty());  // that set of folders was answered before
}

// More folders entered than the tracker keeps: in doubt until a make's end
// ends them all.
TEST(DirectoryTracker, PastTheEntriesKeptNothingIsChanged) {
  files() = {"/p/sub/x.c"};
  directory_tracker t("/p", false, fake_is_file);
  for (std::size_t k = 0; k < directory_tracker::max_entries; ++k) t.enter("/p/many/" + std::to_string(k), 2);
  t.enter("/p/one_too_many", 2);
  t.end_level(2);
  t.enter("/p/sub", 1);
  EXPECT_EQ(t.resolve("x.c"), "sub/x.c");
  for (std::size_t k = 0; k <= directory_tracker::max_entries; ++k) t.enter("/p/many/" + std::to_string(k), 3);
  EXPECT_FALSE(t.away());
  EXPECT_EQ(t.resolve("x.c"), "x.c");
  for (std::size_t k = 0; k <= directory_tracker::max_entries; ++k) t.leave("/p/many/" + std::to_string(k), 3);
  EXPECT_EQ(t.resolve("x.c"), "x.c");  // which of them was not kept is not known
  t.end_level(3);
  EXPECT_EQ(t.resolve("x.c"), "sub/x.c");
}

}  // namespace
