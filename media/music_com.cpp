/*
 * Brackets the program's run with COM start-up and shutdown through a global's lifetime.
 */
#include "media/music_com.h"

#include "platform/audio/cd_audio.h"

MusicCom music_com;
DirectMusicSegment direct_music;

MusicCom::MusicCom() {
  com::initialize();
}

MusicCom::~MusicCom() {
  com::uninitialize();
}
