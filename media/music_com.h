// The holders of DirectMusic's loader and performance (global `music_com`) and of one segment
// (global `direct_music`). Nothing creates them: all music is streamed by the music players. What
// remains is the COM start-up of the main thread around the program's run.
#pragma once

class MusicCom {
 public:
  MusicCom();
  ~MusicCom();

  void* loader = nullptr;
  void* performance = nullptr;
};

class DirectMusicSegment {
 public:
  virtual ~DirectMusicSegment() = default;

  void* segment = nullptr;
  void* performance = nullptr;
  void* loader = nullptr;
  void* audio_path = nullptr;
  void* flag = nullptr;
};

extern MusicCom music_com;
extern DirectMusicSegment direct_music;
