// The particle emitter table (global `particle_emitter_res`): one compiled template emitter per
// particle script "SCRIPT\PSCRIPT\<name>.txt", read and compiled the first time it is asked for.
#pragma once

#include <map>
#include <memory>
#include <string>

class ParticleEmitter;

class ParticleEmitterRes {
 public:
  ParticleEmitterRes();
  ~ParticleEmitterRes();
  void init();
  void deinit();
  // The template of the script (name with or without ".txt", any case); none when the file does
  // not exist. A script that fails to compile gives a template without sequences.
  ParticleEmitter* get(const char* name);
  // Makes an instance of the named script's template; false when the script does not exist.
  bool make_instance(const char* name, ParticleEmitter* out);

 private:
  std::map<std::string, std::unique_ptr<ParticleEmitter>> templates_;
};

extern ParticleEmitterRes particle_emitter_res;
