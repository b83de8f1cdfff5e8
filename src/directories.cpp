#include "directories.h"

#include <utility>

namespace {

bool is_slash(char c, bool windows) { return c == '/' || (windows && c == '\\'); }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

}  // namespace

std::string normalize_path(std::string_view path, bool windows) {
  std::string root;
  if (windows && path.size() >= 2 && path[0] == '/' && is_letter(path[1]) && (path.size() == 2 || path[2] == '/')) {
    // MSYS2's /c/x for C:/x.
    root = std::string(1, static_cast<char>(path[1] >= 'a' ? path[1] - 'a' + 'A' : path[1])) + ":/";
    path.remove_prefix(2);
  } else if (windows && path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    root = std::string(path.substr(0, 2));
    path.remove_prefix(2);
    if (!path.empty() && is_slash(path[0], true)) root += '/';
  } else if (!path.empty() && is_slash(path[0], windows)) {
    root = "/";
    // A Windows network name keeps both of its slashes.
    if (windows && path.size() > 1 && is_slash(path[1], true)) root = "//";
  }
  std::vector<std::string_view> steps;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t next = at;
    while (next < path.size() && !is_slash(path[next], windows)) ++next;
    const std::string_view step = path.substr(at, next - at);
    if (step == "..") {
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

directory_tracker::directory_tracker(std::string home, bool windows_names, file_test is_file)
    : home_(home.empty() ? std::string() : normalize_path(home, windows_names)), windows_(windows_names), is_file_(is_file) {}

bool directory_tracker::is_absolute(std::string_view name) const {
  if (!name.empty() && is_slash(name[0], windows_)) return true;
  return windows_ && name.size() >= 3 && is_letter(name[0]) && name[1] == ':' && is_slash(name[2], true);
}

// Whether `name` has no step to take out and no separator to change, so
// that it is normal as it stands.
bool directory_tracker::is_plain(std::string_view name) const {
  if (name.empty() || name[0] == '.' || name.back() == '/' || name.find("/.") != std::string_view::npos ||
      name.find("//", 1) != std::string_view::npos)
    return false;
  if (!windows_) return true;
  // MSYS2's /c/x, and backslashes, become C:/x and slashes.
  return name.find('\\') == std::string_view::npos &&
         !(name.size() >= 2 && name[0] == '/' && is_letter(name[1]) && (name.size() == 2 || name[2] == '/'));
}

std::string directory_tracker::absolute(std::string_view name, const std::string& base) const {
  const bool plain = is_plain(name);
  if (is_absolute(name)) return plain ? std::string(name) : normalize_path(name, windows_);
  if (!plain) return normalize_path(base + "/" + std::string(name), windows_);
  std::string path;
  path.reserve(base.size() + 1 + name.size());
  path = base;
  if (path.back() != '/') path += '/';
  path.append(name);
  return path;
}

std::string directory_tracker::relative_to_home(const std::string& path) const {
  if (same_path(path, home_, windows_)) return ".";
  const bool home_is_root = !home_.empty() && home_.back() == '/';
  if (begins_with(path, home_, windows_) && (home_is_root || path[home_.size()] == '/'))
    return path.substr(home_.size() + (home_is_root ? 0 : 1));
  return path;
}

void directory_tracker::enter(std::string_view folder, int level) {
  if (home_.empty()) return;  // with no folder of its own, nothing is resolved
  last_valid_ = false;
  std::string path = absolute(folder, entered_.empty() ? home_ : entered_.back().folder);
  // The same folder again, as make -j and --output-sync print it: one
  // entry, the one entered last.
  for (std::size_t k = 0; k < entered_.size(); ++k) {
    if (entered_[k].level == level && same_path(entered_[k].folder, path, windows_)) {
      entry e = std::move(entered_[k]);
      ++e.times;
      entered_.erase(entered_.begin() + static_cast<std::ptrdiff_t>(k));
      entered_.push_back(std::move(e));
      return;
    }
  }
  entered_.push_back({std::move(path), level, 1});
}

void directory_tracker::leave(std::string_view folder, int level) {
  const std::string path = absolute(folder, entered_.empty() ? home_ : entered_.back().folder);
  for (std::size_t k = entered_.size(); k-- > 0;) {
    if (entered_[k].level == level && same_path(entered_[k].folder, path, windows_)) {
      last_valid_ = false;
      if (--entered_[k].times == 0) entered_.erase(entered_.begin() + static_cast<std::ptrdiff_t>(k));
      return;
    }
  }
}

std::string directory_tracker::resolve(std::string_view name) const {
  if (entered_.empty() || name.empty() || is_absolute(name)) return std::string(name);
  if (last_valid_ && name == last_name_) return last_resolved_;
  last_name_ = std::string(name);
  last_resolved_ = resolve_anew(name);
  last_valid_ = true;
  return last_resolved_;
}

std::string directory_tracker::resolve_anew(std::string_view name) const {
  bool side_by_side = false;
  for (std::size_t a = 0; a < entered_.size() && !side_by_side; ++a)
    for (std::size_t b = a + 1; b < entered_.size() && !side_by_side; ++b)
      side_by_side = entered_[a].level >= 0 && entered_[a].level == entered_[b].level;
  if (!side_by_side) {
    const std::string& folder = entered_.back().folder;
    if (same_path(folder, home_, windows_)) return std::string(name);
    const std::string path = absolute(name, folder);
    return is_file_(path) ? relative_to_home(path) : std::string(name);
  }
  // Any of the folders entered, or home itself, may have printed it: only
  // a name that one of them alone holds is sure.
  std::string found;
  bool found_one = false;
  auto consider = [&](const std::string& folder) {
    const std::string path = absolute(name, folder);
    if ((found_one && same_path(path, found, windows_)) || !is_file_(path)) return true;
    if (found_one) return false;
    found = path;
    found_one = true;
    return true;
  };
  if (!consider(home_)) return std::string(name);
  for (const entry& e : entered_)
    if (!consider(e.folder)) return std::string(name);
  return found_one ? relative_to_home(found) : std::string(name);
}
