# Build helpers shared by every folder.

# One object library per folder that holds sources, named tess_<folder> with "/" as "_".
#   USES: the lower folders whose headers the folder includes (scripts/check-layers.py checks the
#         includes against this list); a folder without sources yet may be named.
#   LIBS: the outside libraries the folder calls, linked privately. Only platform/ folders have any:
#         nothing above them sees their headers or links them by name.
#   OWN_BUILD: the folder's sources build into targets of its own CMakeLists.txt; here only its
#         headers are used.
function(tess_folder dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_BUILD" "" "USES;LIBS")
  if(arg_LIBS AND NOT dir MATCHES "^platform/")
    message(FATAL_ERROR "${dir}: only the platform/ folders link outside libraries")
  endif()
  get_property(declared GLOBAL PROPERTY TESS_FOLDERS_DECLARED)
  foreach(used ${arg_USES})
    if(NOT used IN_LIST declared)
      message(FATAL_ERROR "${dir} uses ${used}, which is not declared before it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TESS_FOLDERS_DECLARED ${dir})
  if(arg_OWN_BUILD)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" lib "tess_${dir}")
  add_library(${lib} OBJECT ${srcs})
  target_link_libraries(${lib} PUBLIC tess_build)
  # The standard headers nearly every source includes, parsed once per folder. Only standard headers:
  # they come before the system headers the platform folders include, whose macros would change them.
  target_precompile_headers(${lib} PRIVATE <algorithm> <cstdint> <cstdio> <cstring> <functional> <memory>
                            <string> <vector>)
  # A unity build (TESS_UNITY) compiles the folder's sources a batch at a time; the sources named in
  # TESS_UNITY_SKIP (relative to the source root: their file-local names clash) compile alone.
  if(TESS_UNITY)
    set_target_properties(${lib} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
    foreach(skip ${TESS_UNITY_SKIP})
      if(skip MATCHES "^${dir}/[^/]+$")
        set_source_files_properties(${CMAKE_SOURCE_DIR}/${skip} TARGET_DIRECTORY ${lib} PROPERTIES
                                    SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  if(arg_LIBS)
    target_link_libraries(${lib} PRIVATE ${arg_LIBS})
  endif()
  foreach(used ${arg_USES})
    string(REPLACE "/" "_" used_lib "tess_${used}")
    if(TARGET ${used_lib})
      target_link_libraries(${lib} PUBLIC ${used_lib})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TESS_FOLDER_LIBS ${lib})
endfunction()

# The static core library of every folder's objects. The outside libraries of the platform folders
# reach the programs that link it as link-only dependencies.
function(tess_core_library name)
  get_property(libs GLOBAL PROPERTY TESS_FOLDER_LIBS)
  file(WRITE ${CMAKE_BINARY_DIR}/empty_core.cpp "")
  add_library(${name} STATIC ${CMAKE_BINARY_DIR}/empty_core.cpp)
  target_link_libraries(${name} PUBLIC tess_build PRIVATE ${libs})
endfunction()

# Links `target` with the outside libraries whose headers `files` include: tests and benchmarks
# that call SDL, OpenGL, OpenAL, FFmpeg or libjpeg themselves.
function(tess_link_outside_libs target)
  set(libs)
  foreach(file ${ARGN})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line ${includes})
      if(line MATCHES "<SDL")
        list(APPEND libs PkgConfig::SDL2)
      elseif(line MATCHES "<(GL|EGL|KHR)/")
        list(APPEND libs OpenGL::OpenGL OpenGL::EGL)
      elseif(line MATCHES "<(jpeglib|jerror|turbojpeg)\\.h>")
        list(APPEND libs JPEG::JPEG)
      elseif(line MATCHES "<(AL/|al\\.h|alc\\.h|alut\\.h)")
        list(APPEND libs PkgConfig::OPENAL)
      elseif(line MATCHES "<lib(av|sw)")
        list(APPEND libs PkgConfig::FFMPEG)
      elseif(line MATCHES "<X11/")
        list(APPEND libs X11::X11)
      endif()
    endforeach()
  endforeach()
  if(libs)
    list(REMOVE_DUPLICATES libs)
    target_link_libraries(${target} PRIVATE ${libs})
  endif()
endfunction()

# The heap of the programs that draw frames. Mesa's software rasteriser allocates and frees blocks of
# megabytes on every draw; TESS_HEAP names the allocator that serves malloc for the whole process
# (the rasteriser included): "mimalloc", or "system" for the C library's. The sanitizer and fuzz
# builds link none: their runtimes replace malloc themselves.
function(tess_find_heap)
  set(TESS_HEAP mimalloc CACHE STRING "Allocator of the game and the benchmarks: mimalloc or system")
  set_property(CACHE TESS_HEAP PROPERTY STRINGS mimalloc system)
  set(library "")
  if(TESS_SANITIZE OR TESS_FUZZ OR TESS_HEAP STREQUAL "system")
  elseif(TESS_HEAP STREQUAL "mimalloc")
    find_library(TESS_MIMALLOC_LIBRARY mimalloc)
    if(NOT TESS_MIMALLOC_LIBRARY)
      message(FATAL_ERROR "TESS_HEAP=mimalloc: libmimalloc not found (scripts/install-deps.sh installs it)")
    endif()
    set(library ${TESS_MIMALLOC_LIBRARY})
  else()
    message(FATAL_ERROR "TESS_HEAP must be mimalloc or system, not '${TESS_HEAP}'")
  endif()
  set(TESS_HEAP_LIBRARY "${library}" PARENT_SCOPE)
  # The allocator is linked even though no code calls it by name.
  set(CMAKE_LINK_LIBRARY_USING_TESS_KEEP "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state"
      PARENT_SCOPE)
  set(CMAKE_LINK_LIBRARY_USING_TESS_KEEP_SUPPORTED TRUE PARENT_SCOPE)
  # The set-up that runs before main (platform/os/heap_setup.h).
  add_library(tess_heap_init OBJECT ${CMAKE_SOURCE_DIR}/platform/os/heap_init/heap_init.cpp)
  target_link_libraries(tess_heap_init PUBLIC tess_build)
endfunction()

# Links `target`, a program that draws frames, with the heap tess_find_heap chose and its set-up.
function(tess_link_heap target)
  target_link_libraries(${target} PRIVATE tess_heap_init)
  if(TESS_HEAP_LIBRARY)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:TESS_KEEP,${TESS_HEAP_LIBRARY}>")
  endif()
endfunction()

# The own sources of the test and benchmark programs in the Debug (sanitizer) build:
# without optimisation they compile in about half the time, and the code they run, in the core
# library, keeps its flags. Release builds (the benchmarks' figures) keep theirs.
function(tess_test_code_flags target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# Links with the LLVM linker where it is installed: it links the large sanitizer programs several
# times faster than the system's default linker.
function(tess_use_fast_linker)
  find_program(TESS_LLD ld.lld)
  if(TESS_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    add_link_options(-fuse-ld=lld)
  endif()
endfunction()
