// FFmpeg's own log, kept off standard error: its last error line is held for the messages that
// say why a file cannot be read or written.
#pragma once

#include <string>

namespace wmf {

// Routes FFmpeg's log here; called before any FFmpeg work (more calls do nothing).
void quiet_library_log();
// FFmpeg's last error line since the previous call, as "component: text"; empty when none.
std::string take_library_error();
// `text`, followed by FFmpeg's last error line (taken) when there is one.
std::string with_library_error(const std::string& text);

}  // namespace wmf
