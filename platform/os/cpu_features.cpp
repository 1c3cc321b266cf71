/*
 * Each query runs cpuid afresh and tests one bit of EDX; processors other than x86 answer false.
 */
#include "platform/os/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

bool cpu_has_sse2() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & bit_SSE2) != 0;
#else
  return false;
#endif
}

bool cpu_has_3dnow() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Fails where the processor's highest extended leaf is lower.
  if (!__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & (1u << 31)) != 0;
#else
  return false;
#endif
}
