#include "world/particle_emitter_res.h"

#include <cctype>
#include <vector>

#include "foundation/file.h"
#include "foundation/misc.h"
#include "models/actor_def.h"
#include "world/particle_system.h"

ParticleEmitterRes particle_emitter_res;

ParticleEmitterRes::ParticleEmitterRes() = default;
ParticleEmitterRes::~ParticleEmitterRes() = default;

void ParticleEmitterRes::init() {
  templates_.clear();
}

void ParticleEmitterRes::deinit() {
  templates_.clear();
}

ParticleEmitter* ParticleEmitterRes::get(const char* name) {
  if (!name || !*name) return nullptr;
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (key.size() < 4 || key.compare(key.size() - 4, 4, ".txt") != 0) key += ".txt";
  auto found = templates_.find(key);
  if (found != templates_.end()) return found->second.get();
  File f;
  std::string path = "SCRIPT\\PSCRIPT\\" + key;
  if (!f.open(path.c_str(), 0)) return nullptr;
  int64_t size = f.size();
  std::vector<char> text(size > 0 ? static_cast<size_t>(size) : 0);
  if (!text.empty() && !f.read(text.data(), text.size())) text.clear();
  text.push_back('\0');
  auto e = std::make_unique<ParticleEmitter>();
  e->create();
  e->compile(text.data());
  ParticleEmitter* out = e.get();
  templates_[key] = std::move(e);
  return out;
}

bool ParticleEmitterRes::make_instance(const char* name, ParticleEmitter* out) {
  ParticleEmitter* t = get(name);
  if (!t) return false;
  out->create();
  out->share_sequences(t);
  out->set_name(t->name());
  out->set_source_blending(t->source_blending());
  out->set_dest_blending(t->dest_blending());
  return true;
}
