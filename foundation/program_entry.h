// The program's entry and its start-up checks.
#pragma once

#include <string>

// Makes sure the installed vector-math library (folder + "V3D_87.DLL", folder being the executable's
// folder ending with '/') suits the processor: picks the first variant V3D_SSE.DLL, V3D_K3D.DLL,
// V3D_X87.DLL whose vertexf_check_cpu answers non-zero, and installs it when it differs from the
// installed file. Answers 0 to go on with start-up, 1 to stop (the user has been told why).
int select_vector_dll_variant(const std::string& folder);

// The first two steps of the entry: loads the installed library as the program starts with it, runs
// select_vector_dll_variant, and checks the library's own vertexf_check_cpu ("V3d_87 invalid").
// Answers 0 to go on, 1 to stop.
int check_vector_library(const std::string& folder);
