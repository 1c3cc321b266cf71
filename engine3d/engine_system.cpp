#include "engine3d/engine_system.h"

#include "foundation/mem.h"

EngineSystem* EngineSystem::instance = nullptr;

EngineSystem::EngineSystem() {
  shared_buffer = static_cast<uint8_t*>(mem.get(SHARED_BUFFER_SIZE, "sysen", __LINE__));
  instance = this;
}

EngineSystem::~EngineSystem() {
  if (instance == this) instance = nullptr;
  mem.del(shared_buffer, "sysen", __LINE__);
  shared_buffer = nullptr;
}

uint8_t* EngineSystem::get_shared_buffer() { return instance ? instance->shared_buffer : nullptr; }
