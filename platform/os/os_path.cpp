/*
 * Turns data names into paths that fit a case-sensitive file system. Path::data splits a name into
 * components and walks down from the current folder, replacing each component with the spelling
 * found on disk. The folder listings behind this are shared by all threads in one locked cache,
 * filled on first use and emptied as a whole by forget_listings. Refusals are kept in the Path
 * itself, so callers check ok() before using the native name.
 */
#include "platform/os/os_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace os {

// Only A to Z change, whatever the locale; other bytes pass through and must match exactly.
char fold_case(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_no_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold_case(a[i]) != fold_case(b[i])) return false;
  }
  return true;
}

namespace {

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = fold_case(c);
  return out;
}

// Names of one folder by their folded spelling; several spellings may share one folded name.
struct Listing {
  std::unordered_map<std::string, std::vector<std::string>> by_folded;
};

struct ListingCache {
  std::mutex lock;
  std::unordered_map<std::string, Listing> folders;
};

// Never destroyed: paths may still be resolved while static objects are torn down.
ListingCache& cache() {
  static ListingCache* the_cache = new ListingCache;
  return *the_cache;
}

// A folder that cannot be opened gives an empty listing, which match_component caches like any
// other.
Listing scan(const std::string& folder) {
  Listing listing;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return listing;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(dir);
  // The order readdir gives is unspecified. Sorting makes the choice among spellings repeatable:
  // of "a.res" and "A.RES", the latter comes first in byte order.
  std::sort(names.begin(), names.end());
  for (auto& name : names) listing.by_folded[folded(name)].push_back(std::move(name));
  return listing;
}

// An exact spelling wins over the first sorted one. The pointer leads into the listing, so it may
// be used only while the cache lock is held.
const std::string* find_in(const Listing& listing, const std::string& component) {
  auto it = listing.by_folded.find(folded(component));
  if (it == listing.by_folded.end()) return nullptr;
  for (const auto& name : it->second) {
    if (name == component) return &name;
  }
  return &it->second.front();
}

// The spelling on disk of one name in a folder, or the name as given when none matches.
std::string match_component(const std::string& folder, const std::string& component) {
  ListingCache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  // Each folder is read once; the program's own writes forget the listings (forget_listings).
  auto it = c.folders.find(folder);
  if (it == c.folders.end()) it = c.folders.emplace(folder, scan(folder)).first;
  // The name is copied out before the guard releases the lock, since forget_listings may destroy
  // the listing right after.
  if (const std::string* hit = find_in(it->second, component)) return *hit;
  return component;
}

std::string current_folder() {
  std::vector<char> buffer(4096);
  // The buffer doubles after each failure. Once one larger than 1 MiB has failed too, "." stands
  // in for the absolute path.
  while (!getcwd(buffer.data(), buffer.size())) {
    if (buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

// With "RESOURCE/GAMEPLAY.RES" on disk, "resource\gameplay.res" becomes exactly that spelling. A
// component without a match keeps the spelling given, so files yet to be created can be named as
// well.
Path Path::data(std::string_view name) {
  Path path;
  path.data_ = true;
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty()) {
    path.error_ = "the file name is empty";
    return path;
  }
  if (text.front() == '/' || (text.size() >= 2 && text[1] == ':')) {
    path.error_ = "an absolute path leaves the data folder";
    return path;
  }
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string component = text.substr(start, end - start);
    start = end + 1;
    // Empty and "." components are dropped, so "a//./b" reads as "a/b".
    if (component.empty() || component == ".") continue;
    // Refused wherever it stands, even in "a/../b", which would end up inside the data folder.
    if (component == "..") {
      path.error_ = "\"..\" leaves the data folder";
      return path;
    }
    components.push_back(std::move(component));
  }
  if (components.empty()) {
    path.error_ = "the file name is empty";
    return path;
  }
  std::string absolute = current_folder();
  std::string relative;
  for (const auto& component : components) {
    std::string on_disk = match_component(absolute, component);
    // The absolute form serves as the listing key for the next component; the Path keeps just the
    // relative form, which the system resolves against the working directory at the time of use.
    absolute = join(absolute, on_disk);
    relative = relative.empty() ? on_disk : relative + "/" + on_disk;
  }
  path.native_ = relative;
  path.ok_ = true;
  return path;
}

Path Path::host(std::string_view native) {
  Path path;
  path.native_ = std::string(native);
  path.ok_ = !path.native_.empty();
  if (!path.ok_) path.error_ = "the file name is empty";
  return path;
}

std::string Path::missing_folder() const {
  if (!ok_ || !data_) return "";
  // Only the first folder is tested: for "RESOURCE/A/B.RES" the answer is "RESOURCE" or empty,
  // even if "A" is what is missing.
  const size_t slash = native_.find('/');
  if (slash == std::string::npos) return "";
  const std::string folder = native_.substr(0, slash);
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "";
  return folder;
}

std::string data_folder() {
  return current_folder();
}

void Path::forget_listings() {
  ListingCache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.folders.clear();
}

}  // namespace os
