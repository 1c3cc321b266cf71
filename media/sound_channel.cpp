/*
 * Empties a channel's source, if it has one, before clearing its sound id and tag.
 */
#include "media/sound_channel.h"

#include "media/sound_3d_source.h"

void SoundChannel::stop() {
  if (source) source->flush();
  id = -1;
  trigger_tag = 0;
}
