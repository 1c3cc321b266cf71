/*
 * Catches FFmpeg's log through a callback and holds only the newest error line, which a caller
 * then takes to explain a failure. FFmpeg may log from several threads, so the stored line is
 * replaced and taken under one mutex.
 */
#include "platform/wmf/av_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace wmf {

namespace {

std::mutex log_mutex;
std::string last_error;

void keep_errors(void* context, int level, const char* format, va_list args) {
  // Lower levels are more severe, so errors and worse pass and warnings stop here.
  if (level > AV_LOG_ERROR) return;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return;
  // An FFmpeg log context is a struct whose first member points to its AVClass.
  const AVClass* c = context ? *static_cast<const AVClass* const*>(context) : nullptr;
  if (c && c->item_name) line = std::string(c->item_name(context)) + ": " + line;
  const std::lock_guard<std::mutex> lock(log_mutex);
  last_error = line;
}

}  // namespace

void quiet_library_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(keep_errors); });
}

std::string take_library_error() {
  const std::lock_guard<std::mutex> lock(log_mutex);
  std::string line;
  line.swap(last_error);
  return line;
}

std::string with_library_error(const std::string& text) {
  const std::string line = take_library_error();
  return line.empty() ? text : text + "; " + line;
}

}  // namespace wmf
