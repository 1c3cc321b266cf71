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
      endif()
    endforeach()
  endforeach()
  if(libs)
    list(REMOVE_DUPLICATES libs)
    target_link_libraries(${target} PRIVATE ${libs})
  endif()
endfunction()
