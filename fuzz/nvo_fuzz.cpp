// The fragment-file reader over arbitrary bytes. Whatever reads must write back to text that reads
// to the same fragments, and the linker must join every fragment of it without a device.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/shaderlink/nvo_file.h"
#include "platform/shaderlink/shader_linker.h"

// Equality here means what a round trip through text must keep: name, inputs, reads, writes, code,
// and each constant's name and indexed flag, in order. Constant counts are compared first, so the
// loop never indexes past b.
static bool same(const NvoFragment& a, const NvoFragment& b) {
  if (a.name != b.name || a.inputs != b.inputs || a.reads != b.reads || a.writes != b.writes ||
      a.code != b.code || a.constants.size() != b.constants.size())
    return false;
  for (size_t i = 0; i < a.constants.size(); ++i)
    if (a.constants[i].name != b.constants[i].name || a.constants[i].indexed != b.constants[i].indexed)
      return false;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    std::vector<NvoFragment> fragments;
    // Replaces any message left by an earlier input, so the check below judges this parse alone.
    shaderlink_fail("");
    if (!nvo_parse("fuzz.nvo", data, size, &fragments)) {
      // rfind with position 0 matches only at the start: the error must begin with the file name.
      if (shaderlink_last_error().rfind("fuzz.nvo", 0) != 0) std::abort();
      return;
    }
    std::string text = nvo_format(fragments);
    std::vector<NvoFragment> again;
    if (!nvo_parse("again.nvo", text.data(), text.size(), &again) || again.size() != fragments.size())
      std::abort();
    for (size_t i = 0; i < again.size(); ++i)
      if (!same(fragments[i], again[i])) std::abort();
    ShaderLinker* linker = ShaderLinker::create(ShaderLinker::VERSION, 1);
    if (linker->add_fragments(data, size, "fuzz.nvo") != ShaderLinker::OK) std::abort();
    std::vector<uint32_t> ids;
    // The list ends in 0 and holds at most 63 ids: three fragments give 1, 2, 3, 0.
    for (uint32_t i = 1; i <= fragments.size() && i < 64; ++i) ids.push_back(i);
    ids.push_back(0);
    linker->reserve_registers(0, 22);
    uint32_t handle = 0;
    linker->link(nullptr, nullptr, 0, ids.data(), &handle, 0, 0);
    for (uint32_t id = 1; id <= 40; ++id) {
      int32_t reg = 0;
      linker->get_constant_register(id, 0, &reg);
      // Registers 0 to 22 are reserved above, so 22 aborts and 23 passes. An untouched reg stays 0
      // and aborts too.
      if (reg != -1 && (reg < 23 || reg >= 96)) std::abort();
    }
    linker->release();
  });
  return 0;
}
