// Particle scripts over arbitrary text: the compiler answers a message or a system, and a compiled
// system runs a few bounded frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/frame_clock.h"
#include "fuzz/fuzz_support.h"
#include "world/particle_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    particle_services.find_texture = [](const char*) -> Texture* { return nullptr; };
    particle_services.load_model = [](const char*) -> ActorDef* { return nullptr; };
    particle_services.warn = [](const char*) {};
    std::string text(reinterpret_cast<const char*>(data), size);
    ParticleEmitter e;
    e.create();
    bool ok = e.compile(text.c_str());
    if (std::strlen(particle_compile_message) == 0) std::abort();
    if (!ok && !e.sequences().empty()) std::abort();
    if (!ok) return;
    // Bound the work of a script that asks for huge counts.
    for (const auto& s : e.sequences()) {
      if (s->max_particles > 200) s->max_particles = 200;
    }
    ParticleEmitter inst;
    inst.create();
    inst.share_sequences(&e);
    inst.set_active();
    inst.restart();
    ParticleView view;
    for (int i = 0; i < 8; ++i) {
      frame_clock.game_ms += 50;
      inst.set_position(static_cast<float>(i), 0, 0);
      inst.render(0.05f, &view);
      if (inst.quads()->vertices.size() > 4u * 200u * e.sequences().size()) std::abort();
    }
  });
  return 0;
}
