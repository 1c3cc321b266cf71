#include "world/particle_emitter_res.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/dir_list.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/misc.h"
#include "models/actor_def.h"
#include "world/particle_system.h"

ParticleEmitterRes particle_emitter_res;

namespace {

constexpr const char* FOLDER = "SCRIPT\\PSCRIPT\\";

int fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Compares without regard to case (ASCII letters only, as the file names are matched).
int compare_nocase(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    const int cx = fold(*x), cy = fold(*y);
    if (cx != cy || !cx) return cx - cy;
  }
}

// The model of a model particle: "MODEL\<name>.SMO", none when the file does not exist (the script
// then says so once and its particles of that sequence are not drawn).
ActorDef* load_particle_model(const char* name) {
  const std::string file = std::string("MODEL\\") + name + ".SMO";
  if (!Misc::file_exists(file.c_str())) return nullptr;
  auto* def = new ActorDef();
  def->load("MODEL\\", name, 0, 0, nullptr);
  return def;
}

void free_particle_model(ActorDef* def) {
  delete def;
}

}  // namespace

ParticleEmitterRes::ParticleEmitterRes() = default;
ParticleEmitterRes::~ParticleEmitterRes() = default;

void ParticleEmitterRes::sort_names(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = compare_nocase(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
}

void ParticleEmitterRes::init() {
  deinit();
  // The compiler loads the models of model particles through the table, which sits above them.
  particle_services.load_model = load_particle_model;
  particle_services.free_model = free_particle_model;
  DirList files;
  files.scan((std::string(FOLDER) + "*.txt").c_str(), false);
  std::vector<std::string> names;
  for (int i = 1; i <= files.count(); ++i) {
    const DirListEntry* e = files[i];
    if (e->is_folder) continue;
    if (std::strlen(e->name) > size_t(FILE_NAME_MAX)) {
      error_reporter.warn("Particle script %s%s is left out: its name is longer than %d characters", FOLDER,
                          e->name, FILE_NAME_MAX);
      continue;
    }
    names.emplace_back(e->name);
  }
  sort_names(names);
  if (names.size() > size_t(INT16_MAX)) {
    error_reporter.warn("Particle scripts after %s%s are left out: the index holds %d", FOLDER,
                        names[size_t(INT16_MAX) - 1].c_str(), int(INT16_MAX));
    names.resize(size_t(INT16_MAX));
  }
  records_.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    Record& r = records_[i];
    r.recno = static_cast<int16_t>(i + 1);
    std::memcpy(r.file_name, names[i].c_str(), names[i].size() + 1);
  }
  loaded = 1;
}

void ParticleEmitterRes::deinit() {
  records_.clear();
  work_.clear();
  work_.shrink_to_fit();
  loaded = 0;
}

int32_t ParticleEmitterRes::find(const char* name, bool load_it) {
  if (!name || !*name) return 0;
  // The records are in name order: the first match is the lower bound.
  auto at = std::lower_bound(records_.begin(), records_.end(), name, [](const Record& r, const char* key) {
    return compare_nocase(r.file_name, key) < 0;
  });
  if (at == records_.end() || compare_nocase(at->file_name, name) != 0) return 0;
  const int32_t n = at->recno;
  if (load_it) load(n);
  return n;
}

bool ParticleEmitterRes::load(int32_t n) {
  if (n < 1 || n > count()) return false;
  Record& r = records_[size_t(n - 1)];
  if (r.system) return true;
  if (r.failed) return false;
  const std::string path = std::string(FOLDER) + r.file_name;
  File file;
  file.open(path.c_str(), 1);  // indexed, so a missing file was taken away while the game runs: fatal
  const int64_t size = file.size();
  // Scripts that fit (with their end byte) are read into the one working buffer.
  std::vector<char> large;
  char* text = nullptr;
  if (size >= 0 && uint64_t(size) < WORK_BUFFER_SIZE) {
    if (work_.empty()) work_.resize(WORK_BUFFER_SIZE);
    text = work_.data();
  } else {
    large.resize(size_t(size > 0 ? size : 0) + 1);
    text = large.data();
  }
  const size_t length = size > 0 ? size_t(size) : 0;
  const bool read = length == 0 || file.read(text, length);
  file.close();
  text[read ? length : 0] = '\0';
  auto system = std::make_unique<ParticleEmitter>();
  system->create();
  if (read && system->compile(text)) {
    r.system = std::move(system);
    return true;
  }
  r.failed = 1;
  error_reporter.warn("Particle script %s does not compile: %s", path.c_str(),
                      read ? particle_compile_message : "it cannot be read");
  return false;
}

ParticleEmitter* ParticleEmitterRes::operator[](int32_t n) const {
  const Record* r = record(n);
  return r ? r->system.get() : nullptr;
}
