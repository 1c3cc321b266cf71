// Fragment files (".nvo"): named pieces of vertex shader code that the linker joins into one shader.
//
// A text file of Windows-1252 bytes (only printable ASCII and tabs are accepted), lines ending in
// CR LF or LF. Blank lines and lines starting with '#' outside code are ignored. The first other
// line is "nvo 1". Then any number of fragments:
//
//   fragment <name>           starts a fragment (names: letters, digits, '_'; at most 63)
//   input v<n>                reads vertex register n (0 to 15); one the declaration lacks reads (0, 0, 0, 1)
//   reads <temp>              needs the temporary an earlier fragment of the shader writes
//   writes <temp>             sets a temporary (a vec4 the linker declares, zero at the start)
//   constant <name>           uses a named constant (one register)
//   constant <name> indexed   uses one element of a named constant per use of the fragment
//                             (each light fragment of a shader takes the next element)
//   code                      GLSL statements up to a line holding only "end"
//
// In code, "$<name>" stands for the register of a constant the fragment declared; fixed registers
// are written c[n] and vertex inputs v0 to v15; outputs are oPos, oD0, oD1, oT[0..3], oFog and oPts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct NvoConstantUse {
  std::string name;
  bool indexed = false;
};

struct NvoFragment {
  std::string name;
  std::vector<uint8_t> inputs;  // vertex registers
  std::vector<std::string> reads, writes;
  std::vector<NvoConstantUse> constants;
  std::string code;  // lines joined with '\n'
};

constexpr size_t NVO_MAX_FILE_SIZE = 1u << 20;
constexpr size_t NVO_MAX_NAME = 63;
constexpr uint32_t NVO_REGISTERS = 16;

// The reason the last failing free call of the shader-linker stand-in gave (nvo_parse,
// ShaderLinker::load), naming the file; calls on a linker keep theirs in ShaderLinker::last_error.
const std::string& shaderlink_last_error();
// Keeps `reason` as the stand-in's last error; answers false. For the stand-in's own files.
bool shaderlink_fail(std::string reason);

// Parses a fragment file. A bad file answers false, the reason naming the file and the line.
bool nvo_parse(const char* file_name, const void* bytes, size_t size, std::vector<NvoFragment>* out);
// The text of a fragment file (CR LF line ends) that nvo_parse reads back to the same fragments.
std::string nvo_format(const std::vector<NvoFragment>& fragments);
