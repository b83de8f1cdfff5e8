// Where each line of a build was printed from: the folders that make's and
// ninja's directory lines say the commands run in, and the names that
// their diagnostics give relative to those folders, made into names that
// open the same files from vsdiag-run's own folder.
#ifndef VSDIAG_DIRECTORIES_H_
#define VSDIAG_DIRECTORIES_H_

#include <string>
#include <string_view>
#include <vector>

/// Whether a name is a file's name; the one question asked of the disk.
using file_test = bool (*)(const std::string& name);

class directory_tracker {
 public:
  /// `home` is vsdiag-run's working directory, absolute; when it is empty
  /// no name is resolved. With
  /// `windows_names`, names are compared without regard to case, either
  /// slash separates, and MSYS2's /c/x is C:/x.
  directory_tracker(std::string home, bool windows_names, file_test is_file);

  /// make's "Entering directory": `level` is the N of make[N], or -1 for a
  /// make or ninja that printed none. A relative folder is taken from the
  /// folder entered last.
  void enter(std::string_view folder, int level);
  /// make's "Leaving directory": forgets the last entry of that folder and
  /// level; a line that matches no entry changes nothing.
  void leave(std::string_view folder, int level);

  /// make at `level` ended without its "Leaving directory" line.
  void end_level(int level) { (void)level; }
  /// ninja's "Entering directory `folder'".
  void enter_ninja(std::string_view folder) { enter(folder, -1); }
  /// ninja's run ended.
  void end_ninja() {}

  /// Whether a name printed now may need resolving: a folder other than
  /// home has been entered and not left.
  bool away() const { return !entered_.empty(); }

  /// The name to list for `name`, printed by a command of the build: the
  /// same file's name relative to home when it lies inside home, absolute
  /// when not. `name` as it is when it is absolute, when no folder is
  /// entered, or when no one file answers to it: a file the build's folder
  /// holds under that name, in the folder entered last, or, while sub-makes
  /// of one level run side by side (make -j), in exactly one of the
  /// folders entered.
  std::string resolve(std::string_view name) const;

 private:
  struct entry {
    std::string folder;  // normalized, absolute
    int level;
    int times;           // entered and not yet left
  };
  std::string resolve_anew(std::string_view name) const;
  bool is_plain(std::string_view name) const;
  std::string absolute(std::string_view name, const std::string& base) const;
  std::string relative_to_home(const std::string& path) const;
  bool is_absolute(std::string_view name) const;

  std::string home_;
  bool windows_;
  file_test is_file_;
  std::vector<entry> entered_;
  // The last name resolved and what it became, while no folder is entered
  // or left: a file's diagnostics come one after another.
  mutable std::string last_name_, last_resolved_;
  mutable bool last_valid_ = false;
};

/// `path` with "." and "name/.." steps taken out and its separators made
/// '/' (both slashes when `windows_names`), lexically.
std::string normalize_path(std::string_view path, bool windows_names);

#endif  // VSDIAG_DIRECTORIES_H_
