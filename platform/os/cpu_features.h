// Processor feature queries (cpuid).
#pragma once

// True when the processor executes SSE2 instructions.
bool cpu_has_sse2();
// True when the processor reports the 3DNow! extension.
bool cpu_has_3dnow();
