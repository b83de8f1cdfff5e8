// Where each line of a build was printed from: the folders that make's and
// ninja's directory lines say the commands run in, and the names that
// their diagnostics give relative to those folders, made into names that
// open the same files from vsdiag-run's own folder.
//
// The rule: a relative name is changed only when the build's own lines
// prove the folder it was printed in. The folders it may have been printed
// in, the candidates, are every folder entered and not yet ended, and
// vsdiag-run's own folder (home): under make -j a parent make (and the top
// one) runs its own commands beside its sub-makes, a recipe may `cd ..`,
// and a sub-make run with --no-print-directory prints in a folder no line
// names. A name is changed only when exactly one candidate holds a file by
// that name; it then becomes that file's name relative to home, or
// absolute when the file lies outside home. When none or several hold one,
// when the one is home, and for absolute names, the name stays as
// printed: in doubt, the printed name is kept.
//
// A folder ends with make's Leaving line of the same folder and level, or,
// for folders that print none, with end_level (a make that was killed or
// stopped) and end_ninja (ninja's one folder).
//
// Cost: a change of folders is O(1) (a folder entered by a relative name
// looks for the folder it is relative to, which is a scan of the folders
// entered; make prints absolute ones). A name is looked up in a cache
// keyed by the set of candidates and the name; a hit makes no copy, no
// allocation and asks the disk nothing. The disk is asked at most once per
// distinct name (as printed) and folder while the cache holds the answer,
// so a file that the build makes later under a name already asked about is
// not seen. With more than max_candidates candidates (make -j with very
// many sub-makes side by side) no name is changed and nothing is asked: the
// cost of a line does not grow with the number of folders.
#ifndef VSDIAG_DIRECTORIES_H_
#define VSDIAG_DIRECTORIES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

/// Whether a name is a file's name; the one question asked of the disk for
/// each name and folder.
using file_test = bool (*)(const std::string& name);
/// Whether two names of files name the same file; asked only for a name
/// whose ".." steps do not merely climb out of a folder make printed.
using same_file_test = bool (*)(const std::string& a, const std::string& b);

class directory_tracker {
 public:
  /// Past this many candidates, home included, no name is changed.
  static constexpr std::size_t max_candidates = 32;
  /// Past this many folders entered and not ended, the tracker is in doubt
  /// (changes no name) until an end_level that ends them all.
  static constexpr std::size_t max_entries = 4096;
  /// Names longer than this stay as printed (no system opens them), so
  /// that the cache's memory is bounded.
  static constexpr std::size_t max_name = 4096;

  /// `home` is vsdiag-run's working directory, absolute and free of
  /// symbolic links, as getcwd gives it; when it is empty no name is
  /// changed. With `windows_names`, names are compared without regard to
  /// case, either slash separates, MSYS2's /c/x is C:/x, and ".." steps are
  /// taken out lexically, as Windows itself does. Elsewhere a ".." step is
  /// taken out only where that names the same file: where it climbs out of
  /// a folder that make printed (make prints folders free of symbolic
  /// links), or where `same_file` says so; without `same_file` the others
  /// stay (`inc/../x.h` through a linked `inc` is not `x.h`).
  directory_tracker(std::string home, bool windows_names, file_test is_file, same_file_test same_file = nullptr);
  // It holds pointers to its own folders: moved, never copied.
  directory_tracker(directory_tracker&&) = default;
  directory_tracker& operator=(directory_tracker&&) = default;
  directory_tracker(const directory_tracker&) = delete;
  directory_tracker& operator=(const directory_tracker&) = delete;

  /// make's "Entering directory": `level` is the N of make[N], or -1 for
  /// "make:". A relative folder is taken from the folder entered last at
  /// a lower level, or home. The same folder entered again at the same
  /// level (make -j, --output-sync) is one entry that ends with its last
  /// Leaving line.
  void enter(std::string_view folder, int level);
  /// make's "Leaving directory": ends one entering of that folder and
  /// level; a line that matches no folder entered changes nothing.
  void leave(std::string_view folder, int level);
  /// The make at `level` ended without its Leaving line ("*** [..]
  /// Terminated", "Interrupt", "Stop."): ends every folder entered at that
  /// level and deeper ones, and ninja's folder when ninja was entered
  /// while the deepest folder entered was at that level or deeper (or none
  /// was).
  void end_level(int level);
  /// ninja's "Entering directory": its one folder. Which make ran ninja is
  /// not known (make -j runs its own commands beside its sub-makes), so a
  /// relative folder is taken from each folder that is a candidate now,
  /// home included, and each of those is a candidate (one that does not
  /// exist holds no file and changes nothing). A second one while the
  /// first is not ended replaces it and is taken from the same folders as
  /// the first (ninja printing `build` twice is not build/build).
  void enter_ninja(std::string_view folder);
  /// ninja ended: its folder is no longer a candidate.
  void end_ninja();

  /// Whether resolve may change a name now: a candidate other than home.
  bool away() const;

  /// The name to list for `name`, printed by a command of the build (see
  /// the rule above). The view is `name` itself or text the tracker holds,
  /// valid until the next call that changes the tracker or resolves.
  std::string_view resolve(std::string_view name);
  /// resolve for a name that make at `level` printed of its own (a
  /// makefile's place in its "*** [Makefile:6: b] Error 1" line): such a
  /// line proves its folder, the one folder entered at that level and not
  /// ended, or home for the top make when it entered none. When that is
  /// not one folder, or it holds no file by that name, the name stays as
  /// printed.
  std::string_view resolve_at_level(std::string_view name, int level);

 private:
  struct folder {
    std::string path;        // absolute, tidied (see join)
    std::size_t physical;    // the length of path's prefix free of symbolic links
    std::uint64_t id;        // never reused
    std::uint64_t key_a, key_b;  // the folder's part of the set's keys
    int active = 0;          // entries and ninja in this folder
    std::size_t slot = 0;    // where in active_ while active
  };
  struct entry {
    folder* where;
    int level;
    int times;            // entered and not yet left
    std::uint64_t order;  // when last entered
  };
  // A small cache of fixed size whose slots evict the one used least
  // lately of the four a key may take.
  template <class Value>
  class cache {
   public:
    struct slot {
      std::uint64_t hash = 0, a = 0, b = 0, used = 0;
      bool full = false;
      std::string name;
      Value value{};
    };
    // `slots`: a power of two, four or more; made at the first take, so
    // that a build that enters no folder pays nothing for them.
    explicit cache(std::size_t slots) : size_(slots) {}
    slot* find(std::uint64_t hash, std::uint64_t a, std::uint64_t b, std::string_view name);
    slot& take(std::uint64_t hash, std::uint64_t a, std::uint64_t b, std::string_view name);

   private:
    std::size_t size_;
    std::vector<slot> slots_;
    std::uint64_t clock_ = 0;
  };
  struct answer {  // of one folder for one name
    bool is_file;
    std::string listed;  // the file's name relative to home
  };
  struct result {  // of the candidates for one name
    bool changed;
    std::string listed;
  };

  folder* intern(std::string path, std::size_t physical);
  folder* find_folder(const std::string& path);
  std::string key_of(const std::string& path) const;
  void activate(folder& f);
  void deactivate(folder& f);
  const folder& last_entered(int below) const;
  folder* folder_of(std::string_view name, const folder& base, bool physical_steps);
  std::string join(const std::string& base, std::size_t base_physical, std::string_view name, bool physical_steps,
                   std::size_t* physical, bool* kept_up) const;
  const answer& ask(const folder& f, std::string_view name, std::uint64_t name_hash);
  std::string relative_to_home(const std::string& path) const;
  bool is_absolute(std::string_view name) const;

  std::string home_;
  bool windows_;
  file_test is_file_;
  same_file_test same_file_;
  std::uint64_t next_id_ = 1, next_order_ = 1;
  std::unordered_map<std::string, folder> folders_;  // by key_of(path)
  std::string level_listed_;  // what resolve_at_level returned last
  std::vector<folder*> active_;                     // the folders of active_count > 0, home not among them
  std::uint64_t set_a_ = 0, set_b_ = 0;              // the active folders' keys, each xor-ed in
  folder* home_folder_ = nullptr;
  std::unordered_map<std::uint64_t, entry> entries_;  // by the folder's id and the level, see entry_key
  std::size_t untracked_ = 0;  // entries past max_entries
  int untracked_level_ = 0;    // the lowest level of those
  std::vector<folder*> ninja_;  // ninja's folder, taken from each base
  std::vector<std::pair<std::string, std::size_t>> ninja_bases_;  // their paths and physical lengths
  int ninja_level_ = -1;  // the deepest level entered when ninja's folder was
  cache<answer> answers_;
  cache<result> results_;
};

/// `path` with "." and "name/.." steps taken out and its separators made
/// '/' (both slashes when `windows_names`), lexically.
std::string normalize_path(std::string_view path, bool windows_names);

#endif  // VSDIAG_DIRECTORIES_H_
