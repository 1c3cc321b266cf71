/*
 * Manages one slot's two owned texts and moves its numbers to and from a fixed 26-byte record. The
 * record says only whether each text exists, so a reader must restore the texts through the
 * setters afterwards, because reading clears them first.
 */
#include "game/end_condition.h"

#include <cstring>

#include "foundation/mem.h"

namespace {

// The old text is freed only after the copy, so a text may be replaced by a part of itself.
void replace_text(char*& owned, const char* text) {
  if (!text) return;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(mem_get(n));
  std::memcpy(copy, text, n);
  if (owned) mem_del(owned);
  owned = copy;
}

}  // namespace

void EndCondition::clear() {
  if (description) mem_del(description);
  if (territory_link) mem_del(territory_link);
  // Nulled after the free, so that a second clear or the destructor does not free them again.
  description = territory_link = nullptr;
  type = 0;
  finish = para1 = para2 = 0;
  enabled = 1;
  gold_award = experience_award = 0;
  awarded = 0;
}

void EndCondition::set_description(const char* text) {
  replace_text(description, text);
}

void EndCondition::set_territory_link(const char* text) {
  replace_text(territory_link, text);
}

void EndCondition::write_record(bytes::Writer& out) const {
  out.u8(type);
  out.u32(description ? 1 : 0);
  out.u32(territory_link ? 1 : 0);
  out.i16(finish);
  out.i16(para1);
  out.i16(para2);
  out.i16(enabled);
  out.i32(gold_award);
  out.i32(experience_award);
  out.u8(awarded);
}

void EndCondition::read_record(bytes::Reader& in) {
  clear();
  type = in.u8();
  // The two text flags are skipped only to keep the reader in step with write_record.
  in.u32();
  in.u32();
  finish = in.i16();
  para1 = in.i16();
  para2 = in.i16();
  enabled = in.i16();
  gold_award = in.i32();
  experience_award = in.i32();
  awarded = in.u8();
}
