// The folders of a build followed from its directory lines, and the names
// printed there resolved from vsdiag-run's folder.
#include "directories.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::set<std::string>& files() {
  static std::set<std::string> names;
  return names;
}
bool test_file(const std::string& name) { return files().count(name) > 0; }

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

TEST(DirectoryTracker, NamesFromTheFolderEnteredLastOpenFromHome) {
  files() = {"/p/lib/src/x.c", "/p/src/x.c", "/q/b.c", "/p/src/b.c", "/p/app/main.c"};
  directory_tracker t("/p", false, test_file);
  EXPECT_FALSE(t.away());
  EXPECT_EQ(t.resolve("src/x.c"), "src/x.c");
  t.enter("/p/lib", 1);
  EXPECT_TRUE(t.away());
  EXPECT_EQ(t.resolve("src/x.c"), "lib/src/x.c");    // not the other src/x.c
  EXPECT_EQ(t.resolve("/q/b.c"), "/q/b.c");          // absolute names stay
  EXPECT_EQ(t.resolve("src/none.c"), "src/none.c");  // no such file there: as printed
  t.enter("/p/build", 2);
  EXPECT_EQ(t.resolve("../src/b.c"), "src/b.c");
  t.leave("/p/build", 2);
  t.leave("/p/lib", 1);
  EXPECT_FALSE(t.away());
  EXPECT_EQ(t.resolve("src/x.c"), "src/x.c");
  t.enter("/q", 1);
  EXPECT_EQ(t.resolve("b.c"), "/q/b.c");  // outside home: absolute
  t.leave("/q", 1);
  // A leaving line that matches nothing changes nothing.
  t.enter("/p/lib", 1);
  t.leave("/p/other", 1);
  t.leave("/p/lib", 2);
  EXPECT_EQ(t.resolve("src/x.c"), "lib/src/x.c");
  // A folder that does not exist resolves nothing.
  t.enter("/nowhere", 2);
  EXPECT_EQ(t.resolve("src/x.c"), "src/x.c");
}

TEST(DirectoryTracker, SideBySideSubMakesResolveOnlyWhatOneFolderHolds) {
  files() = {"/p/lib/src/x.c", "/p/app/main.c", "/p/app/src/x.c", "/p/lib/only.c"};
  directory_tracker t("/p", false, test_file);
  t.enter("/p/lib", 1);
  t.enter("/p/app", 1);  // make -j: two of level 1 at once
  EXPECT_EQ(t.resolve("main.c"), "app/main.c");
  EXPECT_EQ(t.resolve("only.c"), "lib/only.c");  // not the folder entered last
  EXPECT_EQ(t.resolve("src/x.c"), "src/x.c");    // both hold one: as printed
  t.leave("/p/app", 1);
  EXPECT_EQ(t.resolve("src/x.c"), "lib/src/x.c");
}

TEST(DirectoryTracker, WindowsNames) {
  files() = {"C:/p/lib/src/x.c", "C:/q/y.c"};
  directory_tracker t("C:\\p", true, test_file);
  t.enter("C:/p/lib", 1);
  EXPECT_EQ(t.resolve("src\\x.c"), "lib/src/x.c");
  EXPECT_EQ(t.resolve("D:/x.c"), "D:/x.c");
  t.leave("c:/P/LIB", 1);  // case does not matter
  EXPECT_FALSE(t.away());
  t.enter("/c/q", -1);  // MSYS2's make
  EXPECT_EQ(t.resolve("y.c"), "C:/q/y.c");
}

TEST(DirectoryTracker, NoHomeResolvesNothing) {
  files() = {"/p/lib/a.c"};
  directory_tracker t("", false, test_file);
  t.enter("/p/lib", 1);
  EXPECT_FALSE(t.away());
  EXPECT_EQ(t.resolve("a.c"), "a.c");
}

}  // namespace
