// The CD audio device, the mixer's CD line and the COM start-up of the platform, as a machine
// without a CD drive answers them: the CD never opens, the CD line has no volume to read, and a
// volume written to it is kept.
#pragma once

#include <cstdint>

namespace cd {

bool open();
void close();
// False: there is no CD line.
bool read_line_volume(int32_t* volume);
void write_line_volume(int32_t volume);
// The last volume written, -1 when none.
int32_t kept_line_volume();

}  // namespace cd

namespace com {

// COM start-up of the calling thread; nothing on this platform but the count.
void initialize();
void uninitialize();
int32_t initialized_count();

}  // namespace com
