#include "platform/os/heap_setup.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
#define TESS_HAVE_MIMALLOC_H 1
#endif

namespace {

// Whichever allocator the executable links (or a preload puts first) exports malloc's neighbours
// of its own; the sanitizers' runtime replaces malloc too.
enum class Heap { c_library, mimalloc, jemalloc, sanitizer };

Heap heap_in_charge() {
  if (dlsym(RTLD_DEFAULT, "__asan_init") || dlsym(RTLD_DEFAULT, "__tsan_init") ||
      dlsym(RTLD_DEFAULT, "__msan_init"))
    return Heap::sanitizer;
  if (dlsym(RTLD_DEFAULT, "mi_version")) return Heap::mimalloc;
  if (dlsym(RTLD_DEFAULT, "mallctl")) return Heap::jemalloc;
  return Heap::c_library;
}

// The C library's largest mapping threshold on 64-bit systems; the trimming threshold is far above
// what a frame frees.
constexpr int MMAP_THRESHOLD = 32 << 20;
constexpr int TRIM_THRESHOLD = 512 << 20;

#if TESS_HAVE_MIMALLOC_H
// mimalloc is reached through the loader, so that the core library links no allocator and the
// sanitizer builds, which link none, still build. The option that returns freed memory to the
// system, and its value that keeps it.
#if MI_MALLOC_VERSION >= 210
constexpr mi_option_t MI_RETURN_OPTION = mi_option_purge_delay;
constexpr long MI_KEEP = -1;
#else
constexpr mi_option_t MI_RETURN_OPTION = mi_option_allow_decommit;
constexpr long MI_KEEP = 0;
// Before 2.1 a segment takes the decommit switch when it is made, and the first ones are made before
// this set-up runs: their freed pages go back to the system once the decommit delays pass, unless
// those delays never pass (a million seconds).
constexpr long MI_NEVER_MS = 1000000000;
#endif
template <typename F>
F mimalloc_function(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}
#endif

bool c_library_tuned = false;

}  // namespace

void heap_setup() {
  switch (heap_in_charge()) {
    case Heap::mimalloc:
#if TESS_HAVE_MIMALLOC_H
      if (auto set = mimalloc_function<decltype(&mi_option_set)>("mi_option_set")) {
        set(MI_RETURN_OPTION, MI_KEEP);
#if MI_MALLOC_VERSION < 210
        set(mi_option_decommit_delay, MI_NEVER_MS);
        set(mi_option_segment_decommit_delay, MI_NEVER_MS);
#endif
      }
#endif
      break;
    case Heap::c_library:
      // Setting the trimming threshold also stops the C library raising the mapping threshold on
      // its own, so both stay as set.
      c_library_tuned =
          mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD) == 1 && mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD) == 1;
      break;
    case Heap::jemalloc:
    case Heap::sanitizer:
      break;
  }
}

std::string heap_description() {
  char text[160];
  switch (heap_in_charge()) {
    case Heap::sanitizer:
      return "the sanitizer's allocator";
    case Heap::mimalloc: {
      auto version = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "mi_version"));
      const int v = version ? version() : 0;
      bool kept = false;
#if TESS_HAVE_MIMALLOC_H
      if (auto get = mimalloc_function<decltype(&mi_option_get)>("mi_option_get"))
        kept = get(MI_RETURN_OPTION) == MI_KEEP;
#endif
      snprintf(text, sizeof text, "mimalloc %d.%d.%d, %s", v / 100, v / 10 % 10, v % 10,
               kept ? "freed memory kept" : "freed memory returned to the system");
      return text;
    }
    case Heap::jemalloc: {
      using MallCtl = int (*)(const char*, void*, size_t*, void*, size_t);
      auto ctl = reinterpret_cast<MallCtl>(dlsym(RTLD_DEFAULT, "mallctl"));
      const char* version = "?";
      size_t size = sizeof version;
      ssize_t dirty = 0;
      size_t dirty_size = sizeof dirty;
      if (ctl) {
        ctl("version", &version, &size, nullptr, 0);
        ctl("arenas.dirty_decay_ms", &dirty, &dirty_size, nullptr, 0);
      }
      snprintf(text, sizeof text, "jemalloc %s, dirty pages kept %zd ms", version, dirty);
      return text;
    }
    case Heap::c_library:
      break;
  }
  if (!c_library_tuned) return "the C library's allocator, default thresholds";
  snprintf(text, sizeof text,
           "the C library's allocator, mapping threshold %d MiB, trimming threshold %d MiB",
           MMAP_THRESHOLD >> 20, TRIM_THRESHOLD >> 20);
  return text;
}
