/*
 * Owns the sound device, the listener and the tables of sound buffers and sources. Unless init has
 * opened the device, the create and find calls return null and the setters do nothing, so the game
 * can run silent. Buffers and sources are kept in pointer arrays sorted by device name, which
 * allows binary search and leaves the objects in place when an array grows. Time during which
 * output is held does not count in the sound clock.
 */
#include "media/sound_3d.h"

#include <cstring>
#include <new>
#include <string>

#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "media/media_imports.h"
#include "platform/audio/al_api.h"
#include "platform/os/os_dialog.h"

Sound3d sound_3d;

namespace {

// The storage comes from mem_get_zero, so such an object must be released through delete_object,
// not delete.
template <class T>
T* new_zeroed() {
  return new (mem_get_zero(sizeof(T))) T();
}

template <class T>
void delete_object(T* p) {
  p->~T();
  mem_del(p);
}

// Index of the first entry whose name is not below `name` (binary search).
template <class T>
int16_t lower_bound(T* const* table, int16_t count, uint32_t name) {
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (table[mid]->name < name) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return static_cast<int16_t>(lo);
}

template <class T>
T* find_in(T* const* table, int16_t count, uint32_t name) {
  const int16_t i = lower_bound(table, count, name);
  // i equals count when every name is lower, so the bound is tested before the entry is read.
  return i < count && table[i]->name == name ? table[i] : nullptr;
}

// table is a reference because growing may move the array. object->name must be set beforehand, as
// it decides the place.
template <class T>
void insert_into(T**& table, int16_t& count, int16_t& capacity, T* object) {
  if (count == capacity) {
    const size_t bytes = sizeof(T*) * static_cast<size_t>(capacity + Sound3d::TABLE_STEP);
    table = static_cast<T**>(table ? mem_resize(table, bytes) : mem_get(bytes));
    capacity = static_cast<int16_t>(capacity + Sound3d::TABLE_STEP);
  }
  const int16_t at = lower_bound(table, count, object->name);
  std::memmove(table + at + 1, table + at, sizeof(T*) * static_cast<size_t>(count - at));
  table[at] = object;
  ++count;
}

// Removes entry `at`; the table shrinks by a step once a whole step lies unused.
template <class T>
void remove_from(T**& table, int16_t& count, int16_t& capacity, int16_t at) {
  std::memmove(table + at, table + at + 1, sizeof(T*) * static_cast<size_t>(count - at - 1));
  --count;
  if (capacity - count > Sound3d::TABLE_STEP - 1) {
    capacity = static_cast<int16_t>(capacity - Sound3d::TABLE_STEP);
    // The null pointer makes the next insert_into allocate afresh.
    if (capacity == 0) {
      mem_del(table);
      table = nullptr;
    } else {
      table = static_cast<T**>(mem_resize(table, sizeof(T*) * static_cast<size_t>(capacity)));
    }
  }
}

}  // namespace

Sound3d::~Sound3d() {
  deinit();
}

void Sound3d::init() {
  if (open) return;
  // Set this early because the setters below act only while open; a failed device clears it again.
  open = 1;
  std::string error;
  if (!oal::open_device(DEVICE_NAME, &error)) {
    const std::string question = error + ".\nThe game can run without sound. Go on without sound?";
    if (msg_box.ask(question.c_str(), nullptr, os::MB_YESNO | os::MB_ICONASTERISK)) {
      open = 0;
      return;
    }
    // Cleared before the exit so that a later deinit leaves the unopened device alone.
    open = 0;
    os::fatal_exit(error, NO_SOUND_EXIT_CODE);
  }
  listener = new_zeroed<Sound3dListener>();
  listener->init();
  distance_model = 0;
  set_distance_model(media_imports.sound_settings().sound_3d ? 2 : 0);
  set_doppler_factor(0.0f);
  set_doppler_velocity(343.0f);
}

// Sources go before buffers, since OpenAL does not delete a buffer still attached to a source.
// Freeing from the end spares moving entries, and open is cleared last because the free functions
// return early without it.
void Sound3d::deinit() {
  if (!open) return;
  if (listener) delete_object(listener);
  listener = nullptr;
  while (source_count > 0) free_source(sources[source_count - 1]);
  while (buffer_count > 0) free_buffer(buffers[buffer_count - 1]);
  oal::close_device();
  open = 0;
}

// Output is held only when quiet is set and no source sounds; otherwise it resumes.
void Sound3d::idle_output(bool quiet) {
  if (!open) return;
  if (quiet && !oal::any_source_sounding())
    oal::hold_output();
  else
    oal::resume_output();
}

bool Sound3d::output_held() const {
  return open && oal::output_held();
}

uint32_t Sound3d::clock_ms() const {
  // The wall clock and the held time are rounded apart, so their difference can step back a
  // millisecond; the sound clock never does.
  const uint32_t now = Misc::now_ms() - oal::held_ms();
  // The signed difference copes with wraparound: from 0xFFFFFFFE to 1 counts as 3 ms forward.
  if (static_cast<int32_t>(now - last_clock_ms_) > 0) last_clock_ms_ = now;
  return last_clock_ms_;
}

void Sound3d::set_distance_model(uint8_t model) {
  if (!open) return;
  distance_model = model;
  oal::distance_model(model);
}

void Sound3d::set_doppler_factor(float factor) {
  if (!open) return;
  doppler_factor = factor;
  oal::doppler_factor(factor);
}

void Sound3d::set_doppler_velocity(float velocity) {
  if (!open) return;
  doppler_velocity = velocity;
  oal::doppler_velocity(velocity);
}

// The table owns the result, which stays valid until free_buffer or deinit.
Sound3dBuffer* Sound3d::create_buffer() {
  if (!open) return nullptr;
  const uint32_t name = oal::gen_buffer();
  if (!oal::is_buffer(name)) return nullptr;
  Sound3dBuffer* b = new_zeroed<Sound3dBuffer>();
  b->name = name;
  insert_into(buffers, buffer_count, buffer_capacity, b);
  return b;
}

Sound3dBuffer* Sound3d::find_buffer(uint32_t name) const {
  if (!open) return nullptr;
  return find_in(buffers, buffer_count, name);
}

void Sound3d::free_buffer(Sound3dBuffer* buffer) {
  if (!open || !buffer) return;
  const int16_t at = lower_bound(buffers, buffer_count, buffer->name);
  // A live object that is not in the table is left alone.
  if (at >= buffer_count || buffers[at] != buffer) return;
  const uint32_t name = buffer->name;
  delete_object(buffer);
  remove_from(buffers, buffer_count, buffer_capacity, at);
  oal::delete_buffer(name);
}

Sound3dSource* Sound3d::create_source() {
  if (!open) return nullptr;
  const uint32_t name = oal::gen_source();
  if (!oal::is_source(name)) return nullptr;
  Sound3dSource* s = new_zeroed<Sound3dSource>();
  s->name = name;
  insert_into(sources, source_count, source_capacity, s);
  s->set_defaults();
  return s;
}

Sound3dSource* Sound3d::find_source(uint32_t name) const {
  if (!open) return nullptr;
  return find_in(sources, source_count, name);
}

void Sound3d::free_source(Sound3dSource* source) {
  if (!open || !source) return;
  const int16_t at = lower_bound(sources, source_count, source->name);
  if (at >= source_count || sources[at] != source) return;
  // Copied because the object is gone by the time the device name is deleted.
  const uint32_t name = source->name;
  source->flush();
  delete_object(source);
  remove_from(sources, source_count, source_capacity, at);
  oal::delete_source(name);
}
