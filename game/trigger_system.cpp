#include "game/trigger_system.h"

TriggerSystem trigger_system;

int TriggerSystem::add(uint32_t type, uint32_t target_category, int16_t victim, uint32_t source_kind,
                       int16_t source, int8_t priority, float x, float y, float z, float radius,
                       uint8_t follow_source, uint32_t start_time, uint32_t end_time, uint8_t waiting,
                       SceneSector* payload, int16_t no_delay) {
  auto t = std::make_unique<Trigger>();
  t->type = type;
  t->target_category = target_category;
  t->victim = victim;
  t->source_kind = source_kind;
  t->source = source;
  t->priority = priority;
  t->position[0] = x;
  t->position[1] = y;
  t->position[2] = z;
  t->radius = radius;
  t->follow_source = follow_source;
  t->start_time = start_time;
  t->end_time = end_time;
  t->waiting = waiting;
  if (type == FADEOUT || type == FADEIN || type == FOG) t->payload = payload;
  t->no_delay = no_delay;
  triggers_.push_back(std::move(t));
  return count();
}

void TriggerSystem::remove(int recno) {
  if (recno >= 1 && recno <= count()) triggers_.erase(triggers_.begin() + (recno - 1));
}

Trigger* TriggerSystem::operator[](int recno) {
  return recno >= 1 && recno <= count() ? triggers_[static_cast<size_t>(recno - 1)].get() : nullptr;
}
