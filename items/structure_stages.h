// The damage (or opening) stages of the structures: the parts of their item type. A structure
// starts in its last part and a damaging hit lowers it by one part; each line can change the model,
// play an animation when the item leaves its part and fade the old model out. Part 0 is the broken
// (or open) state.
#pragma once

#include <cstdint>

class Item;

namespace structure_stages {

constexpr float FADE_SLOW = -0.2f, FADE_MEDIUM = -0.3f, FADE_FAST = -0.5f;

// The kind of line p of the item's type (ItemInfo::PartKind), -1 outside 1..part count.
int line_kind(const Item& item, int32_t p);
const char* line_animation(const Item& item, int32_t p);
// The last part: where a new structure starts.
int32_t last_part(const Item& item);
// One step down from the current part p > 0: with hit points (0 or more) only when they are at or
// below the line's value. The line's animation plays once for kinds 0 and 2 when the item is in the
// world with an actor; kinds 1 and 4 only change the part; any other kind does not step. Answers
// the kind stepped through, -1 when the item stays.
int step(Item& item, int32_t hit_points);
// The actor fades out from now at the (negative) rate.
void start_fade(Item& item, float rate);
// The fade is over: none runs, or more than 1000 / |rate| ms have passed since it started.
bool fade_over(const Item& item);
// The walk areas a structure's type blocks, by its usage (0 both, 1 the AI's, 2 the main one): the
// selector the blocking calls take (-1, 1, 0); false for any other usage.
bool blocked_walk_areas(uint8_t usage, int& selector);
// Milliseconds left of the named animation started on the actor; 0 without it.
float animation_time_left(const Item& item, const char* animation);

}  // namespace structure_stages
