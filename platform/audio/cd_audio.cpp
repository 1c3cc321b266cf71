/*
 * Answers CD audio calls for a machine without a drive, keeping only the last volume written, and
 * counts COM start-ups against shut-downs, never letting the count fall below 0.
 */
#include "platform/audio/cd_audio.h"

namespace cd {

namespace {
int32_t kept = -1;
}  // namespace

bool open() {
  return false;
}

void close() {}

bool read_line_volume(int32_t* volume) {
  if (volume) *volume = -1;
  return false;
}

void write_line_volume(int32_t volume) {
  kept = volume;
}

int32_t kept_line_volume() {
  return kept;
}

}  // namespace cd

namespace com {

namespace {
int32_t count = 0;
}  // namespace

void initialize() {
  ++count;
}

void uninitialize() {
  if (count > 0) --count;
}

int32_t initialized_count() {
  return count;
}

}  // namespace com
