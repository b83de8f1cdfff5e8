/*
 * Follows the folders that make and ninja enter and leave, and rewrites a relative file name so
 * that it can be found from a home folder. Entering and leaving keep the set of active folders up
 * to date; resolve() tries a name from home and from the folders in that set, while
 * resolve_at_level() looks only at the one folder entered at a given level. Folder paths are built
 * by join(), which keeps track of how much of a path is known to hold no symbolic links, and are
 * interned once under a numeric id. Two caches, one per folder and name and one per set of folders
 * and name, keep the file tests from being repeated.
 */
#include "directories.h"

#include <algorithm>
#include <functional>

namespace {

bool is_slash(char c, bool windows) { return c == '/' || (windows && c == '\\'); }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only A to Z are folded: other letters in a Windows name, such as accented ones, must match byte
// for byte.
char folded(char c, bool windows) { return windows && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `a` begins with `prefix`, byte for byte or, for Windows names,
// without regard to case.
bool begins_with(std::string_view a, std::string_view prefix, bool windows) {
  if (a.size() < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (folded(a[k], windows) != folded(prefix[k], windows)) return false;
  return true;
}

bool same_path(std::string_view a, std::string_view b, bool windows) {
  return a.size() == b.size() && begins_with(a, b, windows);
}

// Each step can be undone, so two different ids never mix to the same value; only combining
// several of them can collide.
std::uint64_t mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// std::hash promises nothing about its low bits, and the caches pick their slots by them, so the
// result is mixed once more.
std::uint64_t hash_of(std::string_view name) { return mixed(std::hash<std::string_view>{}(name)); }

// Levels are make's N, small; one past the largest kept apart is shared
// by all larger ones, which only makes their entries one.
std::uint64_t entry_key(std::uint64_t folder_id, int level) {
  // The level takes the low 20 bits and the folder id the rest. All negative levels become 0 and
  // the others move up by one: folder 3 at level 2 gives 3 * 1048576 + 3 = 3145731.
  constexpr int levels = 1 << 20;
  const int kept = std::min(std::max(level, -1), levels - 2) + 1;
  return folder_id * levels + static_cast<std::uint64_t>(kept);
}

// Whether a POSIX name holds no empty, "." or ".." step and does not end
// with a slash: joined to anything, its steps are taken as they stand.
bool is_tidy(std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    // What stands before the first slash is not looked at, so the name must be absolute, where
    // nothing does. For the last step find() gives npos, and substr() cuts the oversized length
    // down to what is left.
    if (name[k] != '/') continue;
    const std::string_view step = name.substr(k + 1, name.find('/', k + 1) - k - 1);
    if (step.empty() || step == "." || step == "..") return false;
  }
  return true;
}

}  // namespace

std::string normalize_path(std::string_view path, bool windows) {
  std::string root;
  if (windows && path.size() >= 2 && path[0] == '/' && is_letter(path[1]) && (path.size() == 2 || path[2] == '/')) {
    // MSYS2's /c/x for C:/x.
    root = std::string(1, static_cast<char>(path[1] >= 'a' ? path[1] - 'a' + 'A' : path[1])) + ":/";
    // The slash after the letter may stay, as it only yields an empty step that is skipped: "/c/x"
    // becomes the root "C:/" and the step "x".
    path.remove_prefix(2);
  } else if (windows && path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    root = std::string(path.substr(0, 2));
    path.remove_prefix(2);
    // Without a slash the root stays "C:", so "C:x", a name relative to that drive's current
    // folder, is not turned into "C:/x".
    if (!path.empty() && is_slash(path[0], true)) root += '/';
  } else if (!path.empty() && is_slash(path[0], windows)) {
    root = "/";
    // A Windows network name keeps both of its slashes.
    if (windows && path.size() > 1 && is_slash(path[1], true)) root = "//";
  }
  std::vector<std::string_view> steps;
  std::size_t at = 0;
  // The bound is inclusive so that an empty path still makes one round; `at` goes one past the end
  // after the last step, which ends the loop.
  while (at <= path.size()) {
    std::size_t next = at;
    while (next < path.size() && !is_slash(path[next], windows)) ++next;
    const std::string_view step = path.substr(at, next - at);
    if (step == "..") {
      // A ".." takes back the step before it, but not another ".." that was kept: "a/../../b"
      // becomes "../b". Below a root there is nothing to climb to and it is dropped, so "/../b"
      // becomes "/b".
      if (!steps.empty() && steps.back() != "..") {
        steps.pop_back();
      } else if (root.empty()) {
        steps.push_back(step);  // a relative name that climbs out
      }
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    at = next + 1;
  }
  std::string out = root;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (k > 0) out += '/';
    out += steps[k];
  }
  return out.empty() ? "." : out;
}

// Looks only at the group of four slots that the hash selects. The mask needs the number of groups
// to be a power of two: with 8192 slots there are 2048 groups, and hash 5000 selects group 904,
// slots 3616 to 3619. The whole key is compared, since different keys can share a hash. A hit is
// stamped as the latest used.
template <class Value>
typename directory_tracker::cache<Value>::slot* directory_tracker::cache<Value>::find(std::uint64_t hash,
                                                                                      std::uint64_t a,
                                                                                      std::uint64_t b,
                                                                                      std::string_view name) {
  if (slots_.empty()) return nullptr;
  slot* ways = &slots_[(hash & (slots_.size() / 4 - 1)) * 4];
  for (int k = 0; k < 4; ++k) {
    slot& s = ways[k];
    if (s.full && s.hash == hash && s.a == a && s.b == b && s.name == name) {
      s.used = ++clock_;
      return &s;
    }
  }
  return nullptr;
}

// Gives the key a slot in its group: a free one if there is one, else the least recently used.
// Call it only after find() has missed, or the key would stand twice. The slot's value is still
// that of its former key, so the caller must set whatever it will read later.
template <class Value>
typename directory_tracker::cache<Value>::slot& directory_tracker::cache<Value>::take(std::uint64_t hash,
                                                                                     std::uint64_t a, std::uint64_t b,
                                                                                     std::string_view name) {
  // The slots are made on first use and not resized afterwards, so a reference to one stays good,
  // though its content lasts only until the slot is taken again.
  if (slots_.empty()) slots_.resize(size_);
  slot* ways = &slots_[(hash & (slots_.size() / 4 - 1)) * 4];
  slot* oldest = ways;
  for (int k = 0; k < 4; ++k) {
    if (!ways[k].full) {
      oldest = &ways[k];
      break;
    }
    if (ways[k].used < oldest->used) oldest = &ways[k];
  }
  oldest->full = true;
  oldest->hash = hash;
  oldest->a = a;
  oldest->b = b;
  oldest->name.assign(name);
  oldest->used = ++clock_;
  return *oldest;
}

directory_tracker::directory_tracker(std::string home, bool windows_names, file_test is_file,
                                     same_file_test same_file)
    : windows_(windows_names), is_file_(is_file), same_file_(same_file), answers_(8192), results_(2048) {
  // Without a home nothing is tracked: home_ stays empty, and entering, leaving and resolving all
  // return early on that.
  if (home.empty()) return;
  std::size_t physical = 0;
  bool kept_up = false;
  home_ = join("/", 1, home, true, &physical, &kept_up);
  home_folder_ = intern(home_, physical);
}

bool directory_tracker::is_absolute(std::string_view name) const {
  if (!name.empty() && is_slash(name[0], windows_)) return true;
  // "C:x" does not count as absolute, because it depends on the drive's current folder.
  return windows_ && name.size() >= 3 && is_letter(name[0]) && name[1] == ':' && is_slash(name[2], true);
}

// `name` taken from `base` (ignored when `name` is absolute): lexically
// for Windows names; elsewhere with "." steps and doubled slashes taken
// out, and a ".." step only where all of the path before it is free of
// symbolic links (the first `base_physical` bytes of base are; the steps of
// `name` are when `physical_steps`), so that the path names what the
// system would open. `physical` is how much of the result is free of
// symbolic links, `kept_up` whether a ".." step stayed.
std::string directory_tracker::join(const std::string& base, std::size_t base_physical, std::string_view name,
                                    bool physical_steps, std::size_t* physical, bool* kept_up) const {
  *kept_up = false;
  if (windows_) {
    // Windows paths are worked out by text alone, so all of the result counts as free of links.
    std::string path =
        is_absolute(name) ? normalize_path(name, true) : normalize_path(base + "/" + std::string(name), true);
    *physical = path.size();
    return path;
  }
  std::string path;
  // The length of the leading part known to be free of links; while it equals path.size(), all of
  // the path built so far is. From "/h/p", wholly known, "../x" gives "/h/x" with 2 bytes sure,
  // but "x/../y" gives "/h/p/x/../y", as x might be a link.
  std::size_t sure;
  if (is_absolute(name) && is_tidy(name)) {
    // As make prints its folders: the steps below give the name itself.
    *physical = physical_steps ? name.size() : 1;
    return std::string(name);
  }
  if (is_absolute(name)) {
    path = "/";
    sure = 1;
  } else {
    path = base;
    sure = std::min(base_physical, base.size());
  }
  path.reserve(path.size() + name.size() + 1);
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t next = name.find('/', at);
    if (next == std::string_view::npos) next = name.size();
    const std::string_view step = name.substr(at, next - at);
    at = next + 1;
    if (step.empty() || step == ".") continue;
    if (step == ".." && sure == path.size()) {
      // The parent of a folder free of links is its lexical parent.
      const std::size_t slash = path.rfind('/');
      // The root keeps its slash: the parent of "/a", and of "/" itself, is "/".
      path.resize(slash == 0 ? 1 : slash);
      sure = path.size();
      continue;
    }
    // Has to be read before the step is appended, which changes path.size().
    const bool was_sure = sure == path.size();
    if (path.back() != '/') path += '/';
    path.append(step);
    if (step == "..") {
      *kept_up = true;
    } else if (physical_steps && was_sure) {
      // A step extends the sure part only when everything before it was sure; after one doubtful
      // step the rest of the path stays doubtful.
      sure = path.size();
    }
  }
  *physical = sure;
  return path;
}

std::string directory_tracker::key_of(const std::string& path) const {
  if (!windows_) return path;
  std::string key = path;
  for (char& c : key) c = folded(c, true);
  return key;
}

directory_tracker::folder* directory_tracker::find_folder(const std::string& path) {
  const auto at = windows_ ? folders_.find(key_of(path)) : folders_.find(path);
  return at == folders_.end() ? nullptr : &at->second;
}

directory_tracker::folder* directory_tracker::intern(std::string path, std::size_t physical) {
  auto at = windows_ ? folders_.find(key_of(path)) : folders_.find(path);
  if (at != folders_.end()) {
    // The same text is free of links if any of its sources says so.
    at->second.physical = std::max(at->second.physical, physical);
    return &at->second;
  }
  if (folders_.size() >= 2 * max_entries) {
    // Folders no longer entered are kept so that their answers are found
    // again when they are entered again, up to a bound.
    for (auto k = folders_.begin(); k != folders_.end();)
      k = k->second.active == 0 && &k->second != home_folder_ ? folders_.erase(k) : std::next(k);
  }
  // Ids are not reused, so a folder dropped above and entered again gets a new one, and cached
  // answers under its old id can't be taken for another folder's.
  const std::uint64_t id = next_id_++;
  // Taken before `path` is moved into the folder.
  std::string key = key_of(path);
  folder f{std::move(path), physical, id, mixed(id), mixed(id ^ 0x5bd1e9955bd1e995ULL), 0, 0};
  return &folders_.emplace(std::move(key), std::move(f)).first->second;
}

void directory_tracker::activate(folder& f) {
  // Counts the uses, and only the first puts the folder in the set. Home is left out because
  // resolve() tries it anyway.
  if (f.active++ > 0 || &f == home_folder_) return;
  f.slot = active_.size();
  active_.push_back(&f);
  // XOR makes the two keys of the set independent of the order of entry, and applying it again
  // takes the folder out. Leaving a folder therefore brings back the former keys, and with them
  // the results cached for that set.
  set_a_ ^= f.key_a;
  set_b_ ^= f.key_b;
}

void directory_tracker::deactivate(folder& f) {
  if (f.active == 0 || --f.active > 0 || &f == home_folder_) return;
  // The last folder moves into the gap, so its recorded slot must follow; the order of active_ is
  // thus not the order of entry.
  active_[f.slot] = active_.back();
  active_[f.slot]->slot = f.slot;
  active_.pop_back();
  set_a_ ^= f.key_a;
  set_b_ ^= f.key_b;
}

// The folder that a relative name at level `below` starts from: the latest entered at any lower
// level, or home when there is none.
const directory_tracker::folder& directory_tracker::last_entered(int below) const {
  const entry* last = nullptr;
  for (const auto& e : entries_)
    if (e.second.level < below && (last == nullptr || e.second.order > last->order)) last = &e.second;
  return last == nullptr ? *home_folder_ : *last->where;
}

directory_tracker::folder* directory_tracker::folder_of(std::string_view name, const folder& base,
                                                        bool physical_steps) {
  std::size_t physical = 0;
  bool kept_up = false;
  std::string path = join(base.path, base.physical, name, physical_steps, &physical, &kept_up);
  return intern(std::move(path), physical);
}

void directory_tracker::enter(std::string_view folder_name, int level) {
  if (home_.empty() || folder_name.empty()) return;
  // make prints the folder that getcwd gave it, free of links.
  folder* f = is_absolute(folder_name) ? folder_of(folder_name, *home_folder_, true)
                                       : folder_of(folder_name, last_entered(level), false);
  const std::uint64_t key = entry_key(f->id, level);
  const auto at = entries_.find(key);
  if (at != entries_.end()) {
    // The same folder at the same level is one entry with a count, so that as many leaves are
    // needed to end it. The new order makes it the latest again.
    ++at->second.times;
    at->second.order = next_order_++;
    return;
  }
  if (entries_.size() >= max_entries) {
    // Past the limit the folder is only counted. While that count is above zero, names are
    // returned unchanged, since the set is incomplete; it is cleared when end_level() reaches the
    // lowest level missed.
    untracked_level_ = untracked_ == 0 ? level : std::min(untracked_level_, level);
    ++untracked_;
    return;
  }
  entries_.emplace(key, entry{f, level, 1, next_order_++});
  activate(*f);
}

void directory_tracker::leave(std::string_view folder_name, int level) {
  if (home_.empty() || folder_name.empty()) return;
  std::size_t physical = 0;
  bool kept_up = false;
  const folder& base = is_absolute(folder_name) ? *home_folder_ : last_entered(level);
  // Looks the folder up without interning it, so that leaving one never entered adds nothing. A
  // relative name finds its entry only if last_entered() gives the same base as on entering.
  folder* f = find_folder(join(base.path, base.physical, folder_name, false, &physical, &kept_up));
  if (f == nullptr) return;
  const auto at = entries_.find(entry_key(f->id, level));
  if (at == entries_.end()) return;
  if (--at->second.times == 0) {
    entries_.erase(at);
    deactivate(*f);
  }
}

void directory_tracker::end_level(int level) {
  for (auto k = entries_.begin(); k != entries_.end();) {
    if (k->second.level >= level) {
      deactivate(*k->second.where);
      k = entries_.erase(k);
    } else {
      ++k;
    }
  }
  if (untracked_ > 0 && level <= untracked_level_) untracked_ = 0;
  // ninja_level_ is the deepest level open when ninja began: begun within level 2, its folders
  // outlast end_level(3) and go with end_level(2).
  if (!ninja_.empty() && ninja_level_ >= level) end_ninja();
}

void directory_tracker::enter_ninja(std::string_view folder_name) {
  if (home_.empty() || folder_name.empty()) return;
  if (ninja_.empty()) {
    // The bases are the folders active before ninja's first one and are kept for its later ones.
    // With home /h and /h/a active, "b" stands for /h/b and /h/a/b; a following "c" gives /h/c and
    // /h/a/c, not /h/b/c. They are copies of the paths, so they don't depend on the folders
    // staying interned.
    ninja_bases_.clear();
    ninja_bases_.emplace_back(home_folder_->path, home_folder_->physical);
    for (const folder* f : active_) ninja_bases_.emplace_back(f->path, f->physical);
    ninja_level_ = -1;
    for (const auto& e : entries_) ninja_level_ = std::max(ninja_level_, e.second.level);
  } else {
    for (folder* f : ninja_) deactivate(*f);
    ninja_.clear();
  }
  if (is_absolute(folder_name)) {
    ninja_.push_back(folder_of(folder_name, *home_folder_, false));
  } else {
    for (const auto& base : ninja_bases_) {
      std::size_t physical = 0;
      bool kept_up = false;
      std::string path = join(base.first, base.second, folder_name, false, &physical, &kept_up);
      folder* f = intern(std::move(path), physical);
      if (std::find(ninja_.begin(), ninja_.end(), f) == ninja_.end()) ninja_.push_back(f);
    }
  }
  for (folder* f : ninja_) activate(*f);
}

void directory_tracker::end_ninja() {
  for (folder* f : ninja_) deactivate(*f);
  ninja_.clear();
  ninja_bases_.clear();
}

bool directory_tracker::away() const { return !home_.empty() && untracked_ == 0 && !active_.empty(); }

std::string directory_tracker::relative_to_home(const std::string& path) const {
  if (same_path(path, home_, windows_)) return ".";
  const bool home_is_root = !home_.empty() && home_.back() == '/';
  // Equal paths were dealt with above, so a path that begins with home is longer and the index is
  // within it. The slash test keeps /hx/y from counting as inside /h; a root home already ends
  // with its slash.
  if (begins_with(path, home_, windows_) && (home_is_root || path[home_.size()] == '/'))
    return path.substr(home_.size() + (home_is_root ? 0 : 1));
  return path;
}

const directory_tracker::answer& directory_tracker::ask(const folder& f, std::string_view name,
                                                         std::uint64_t name_hash) {
  const std::uint64_t hash = mixed(name_hash ^ f.id);
  if (const auto* s = answers_.find(hash, f.id, 0, name)) return s->value;
  auto& s = answers_.take(hash, f.id, 0, name);
  std::size_t physical = 0;
  bool kept_up = false;
  std::string path = join(f.path, f.physical, name, false, &physical, &kept_up);
  // The answer, a missing file included, is kept as long as its slot, and the disk is not asked
  // again until then.
  s.value.is_file = is_file_(path);
  if (s.value.is_file && kept_up && same_file_ != nullptr) {
    // A ".." left behind a possible link is taken out only if the shorter path turns out to be the
    // same file.
    std::string lexical = normalize_path(path, false);
    if (lexical != path && same_file_(path, lexical)) path = std::move(lexical);
  }
  s.value.listed = relative_to_home(path);
  return s.value;
}

std::string_view directory_tracker::resolve(std::string_view name) {
  if (!away() || name.empty() || name.size() > max_name || is_absolute(name) ||
      active_.size() + 1 > max_candidates)
    return name;
  const std::uint64_t name_hash = hash_of(name);
  const std::uint64_t hash = mixed(name_hash ^ set_a_);
  if (const auto* s = results_.find(hash, set_a_, set_b_, name)) return s->value.changed ? s->value.listed : name;
  // Stays valid during the loop, as ask() uses only the other cache. An answer from ask() may be
  // overwritten by the next call, so its path is copied into `r`.
  auto& r = results_.take(hash, set_a_, set_b_, name).value;
  // Every candidate is asked, home first: a name is changed only when one
  // of them alone holds it, and stays when that one is home.
  int holders = 0;
  bool at_home = false;
  for (std::size_t k = 0; k <= active_.size() && holders < 2; ++k) {
    const folder& f = k == 0 ? *home_folder_ : *active_[k - 1];
    const answer& a = ask(f, name, name_hash);
    // One file reached from two folders counts once: "../x.c" from /h/a and from /h/b is /h/x.c
    // both times, and the name still has a single holder.
    if (!a.is_file || (holders == 1 && same_path(a.listed, r.listed, windows_))) continue;
    if (++holders == 1) {
      r.listed = a.listed;
      at_home = k == 0;
    }
  }
  r.changed = holders == 1 && !at_home;
  // The view points into the cache slot or is the caller's own name, so use or copy it before
  // resolving another.
  return r.changed ? r.listed : name;
}

std::string_view directory_tracker::resolve_at_level(std::string_view name, int level) {
  if (home_.empty() || untracked_ > 0 || name.empty() || name.size() > max_name || is_absolute(name)) return name;
  const folder* where = nullptr;
  int found = 0;
  for (const auto& e : entries_) {
    if (e.second.level != level) continue;
    where = e.second.where;
    ++found;
  }
  // Outside any entered folder, at level 0 or below, names are taken from home. Two folders at the
  // same level, as in a parallel build, leave the choice open, and the name stays as it is.
  if (found == 0 && level <= 0) where = home_folder_;
  if (where == nullptr || found > 1) return name;
  const answer& a = ask(*where, name, hash_of(name));
  if (!a.is_file || where == home_folder_) return name;
  // Copied out of the cache, so the returned view lasts until the next call that rewrites
  // level_listed_.
  level_listed_ = a.listed;
  return level_listed_;
}

