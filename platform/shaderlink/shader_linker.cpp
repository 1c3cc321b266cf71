/*
 * Collects shader fragments parsed from .nvo images and joins a chosen list of them into one GLSL
 * vertex shader body, giving constant registers to the names that list uses. Adding fragments
 * fills two tables, and a position in them plus one is the id that callers look up by name and
 * pass to the link. Linking checks the list, places the constants around the reserved registers,
 * writes the source and, given a device, creates the shader. Register queries read the assignments
 * left by the latest link, so they must come after it and before the next link or clear.
 */
#include "platform/shaderlink/shader_linker.h"

#include <algorithm>
#include <cctype>

#include "platform/gpu/gpu.h"
#include "platform/os/os_file.h"

// load adds the files in this order, and ids are table positions, so reordering the list changes
// the ids of fragments and constants.
const char* const ShaderLinker::FILES[7] = {
    "SHADER\\default_shader.nvo", "SHADER\\transform.nvo",     "SHADER\\lighting.nvo",   "SHADER\\fog.nvo",
    "SHADER\\scatter.nvo",        "SHADER\\hardware_skin.nvo", "SHADER\\clip_plane.nvo",
};

ShaderLinker* ShaderLinker::create(uint32_t version, uint32_t) {
  if (version != VERSION) return nullptr;
  return new ShaderLinker();
}

// Reads a data file whole; false when it cannot be opened or read, or is larger than any fragment file.
static bool read_whole(const char* name, std::vector<char>* out, bool* missing) {
  os::Path path = os::Path::data(name);
  *missing = true;
  // A path that does not resolve counts as missing, like a file that does not open. Once the file
  // is open, a failure is reported as bad instead.
  if (!path.ok()) return false;
  os::FileHandle f = os::file_open(path, os::OpenMode::read);
  if (f == os::INVALID_FILE) return false;
  *missing = false;
  int64_t size = os::file_size(f);
  // Checked before the resize, so a negative or oversized length allocates nothing.
  bool ok = size >= 0 && static_cast<uint64_t>(size) <= NVO_MAX_FILE_SIZE;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    size_t got = 0;
    // A short read is a failure too: the parser must not be handed a buffer whose tail was not
    // filled.
    ok = os::file_read(f, out->data(), out->size(), &got) && got == out->size();
  }
  os::file_close(f);
  return ok;
}

ShaderLinker* ShaderLinker::load(LoadResult* result) {
  ShaderLinker* linker = create(VERSION, 1);
  for (const char* name : FILES) {
    std::vector<char> bytes;
    bool missing = false;
    int r = FAILED;
    if (read_whole(name, &bytes, &missing)) {
      r = linker->add_fragments(bytes.data(), bytes.size(), name);
    } else if (!missing) {
      // add_fragments sets its own error text, but a file that could not be read does not get that
      // far, so the text is set here.
      linker->error_ = std::string(name) + ": cannot be read or is too large";
    }
    if (r != OK) {
      if (result) *result = missing ? LoadResult::missing : LoadResult::bad;
      // The error is passed on before release, because error_ is destroyed with the linker.
      shaderlink_fail(missing ? std::string(name) + ": not found" : linker->error_);
      linker->release();
      return nullptr;
    }
  }
  if (result) *result = LoadResult::ok;
  return linker;
}

void ShaderLinker::release() {
  // The destructor is private, so callers end a linker's life here; the pointer is dead
  // afterwards.
  delete this;
}

// Returns FAILED so that a check can record its reason and leave in one statement. Success does
// not clear the text, so last_error describes a call only when that call failed.
int ShaderLinker::fail(const std::string& why) {
  error_ = why;
  return FAILED;
}

int ShaderLinker::add_fragments(const void* bytes, size_t size, const char* file_name) {
  // Parsed into a list of its own, and compared with the stored names before anything is stored,
  // so a bad image or a clash in its last fragment leaves both tables as they were.
  std::vector<NvoFragment> added;
  if (!nvo_parse(file_name, bytes, size, &added)) return fail(shaderlink_last_error());
  for (const NvoFragment& f : added)
    for (const NvoFragment& g : fragments_)
      if (f.name == g.name)
        return fail(std::string(file_name) + ": fragment \"" + f.name + "\" is already defined");
  for (NvoFragment& f : added) {
    // A name shared by several fragments is stored once and so has one id. New names go at the
    // end, which keeps ids already handed out valid.
    for (const NvoConstantUse& c : f.constants)
      if (std::find(constant_names_.begin(), constant_names_.end(), c.name) == constant_names_.end())
        constant_names_.push_back(c.name);
    // The move comes last because it empties f, whose constants the loop above still reads.
    fragments_.push_back(std::move(f));
  }
  return OK;
}

int ShaderLinker::get_fragment_id(const char* name, uint32_t* id) {
  if (!name || !id) return fail("no name");
  // The first fragment has id 1, which leaves 0 free to end the id list given to link.
  for (size_t i = 0; i < fragments_.size(); ++i)
    if (fragments_[i].name == name) {
      *id = static_cast<uint32_t>(i + 1);
      return OK;
    }
  return fail(std::string("unknown fragment \"") + name + "\"");
}

int ShaderLinker::get_constant_id(const char* name, uint32_t* id) {
  if (!name || !id) return fail("no name");
  for (size_t i = 0; i < constant_names_.size(); ++i)
    if (constant_names_[i] == name) {
      *id = static_cast<uint32_t>(i + 1);
      return OK;
    }
  return fail(std::string("unknown constant \"") + name + "\"");
}

int ShaderLinker::reserve_registers(uint32_t first, uint32_t last) {
  // Both ends are inclusive: 90 to 95 is accepted, 90 to 96 is refused. Ranges from several calls
  // add up until clear_reserved.
  if (first > last || last >= REGISTER_COUNT) return fail("bad register range");
  for (uint32_t r = first; r <= last; ++r) reserved_[r] = true;
  return OK;
}

void ShaderLinker::clear_constants() {
  assignments_.clear();
}

void ShaderLinker::clear_reserved() {
  // A link leaves the reservations alone, so without this call an old range still narrows the next
  // link.
  std::fill(std::begin(reserved_), std::end(reserved_), false);
}

int ShaderLinker::link(GpuDevice* device, const GpuVertexElement* declaration, uint32_t element_count,
                       const uint32_t* ids, uint32_t* handle, uint32_t usage, uint32_t) {
  // The last results go before the checks, so a refused list cannot answer with the previous
  // shader's registers or source.
  assignments_.clear();
  source_.clear();
  if (!ids || !ids[0]) return fail("no fragments to link");
  if (element_count && !declaration) return fail("no declaration");

  // The fragments in order, with the element each takes of its indexed constants.
  std::vector<const NvoFragment*> list;
  std::vector<std::string> temps;
  std::vector<uint32_t> elements(constant_names_.size(), 0);  // per constant: elements used so far
  std::vector<bool> used(constant_names_.size(), false);
  std::vector<uint32_t> order;                           // constants in order of first use
  std::vector<std::vector<uint32_t>> instance_elements;  // per fragment use, per declared constant
  for (const uint32_t* p = ids; *p; ++p) {
    if (*p > fragments_.size()) return fail("unknown fragment id " + std::to_string(*p));
    const NvoFragment& f = fragments_[*p - 1];
    // temps holds what earlier fragments in the list wrote. This fragment's own writes are added
    // afterwards, so they do not satisfy its own reads.
    for (const std::string& t : f.reads)
      if (std::find(temps.begin(), temps.end(), t) == temps.end())
        return fail("fragment \"" + f.name + "\" reads " + t + " before any fragment writes it");
    for (const std::string& t : f.writes)
      if (std::find(temps.begin(), temps.end(), t) == temps.end()) temps.push_back(t);
    std::vector<uint32_t> mine;
    for (const NvoConstantUse& c : f.constants) {
      uint32_t id = static_cast<uint32_t>(std::find(constant_names_.begin(), constant_names_.end(), c.name) -
                                          constant_names_.begin());
      if (!used[id]) {
        used[id] = true;
        order.push_back(id);
      }
      // An indexed constant takes the next element at each use, so three uses get elements 0, 1
      // and 2 and need three registers. A plain one shares element 0 and needs one.
      uint32_t e = c.indexed ? elements[id] : 0;
      // The maximum keeps a plain use from shrinking the count that indexed uses of the same name
      // have built up.
      elements[id] = std::max(elements[id], e + 1);
      mine.push_back(e);
    }
    list.push_back(&f);
    instance_elements.push_back(std::move(mine));
  }

  // Registers: each constant the first run of free registers long enough, outside the kept ranges.
  std::vector<int32_t> base(constant_names_.size(), -1);
  bool taken[REGISTER_COUNT];
  // Works on a copy, so registers given out by this link do not become reservations for later
  // ones.
  std::copy(std::begin(reserved_), std::end(reserved_), taken);
  for (uint32_t id : order) {
    // First fit: with registers 0 and 1 free, 2 taken and n = 3, the run reaches 2, falls back to
    // 0 at register 2, then starts again at 3 and takes 3 to 5.
    uint32_t n = elements[id], start = 0, run = 0;
    for (uint32_t r = 0; r < REGISTER_COUNT && run < n; ++r) {
      if (taken[r]) {
        run = 0;
        continue;
      }
      if (run++ == 0) start = r;
    }
    if (run < n) return fail("the shader's constants do not fit in the registers left");
    for (uint32_t r = start; r < start + n; ++r) taken[r] = true;
    base[id] = static_cast<int32_t>(start);
    assignments_.push_back({id + 1, static_cast<int32_t>(start), n});
  }

  // The body: temporaries, then each fragment in a block of its own.
  std::string s;
  // Declared outside the fragment blocks, because a value written in one block is read in a later
  // one.
  for (const std::string& t : temps) s += "  vec4 " + t + " = vec4(0.0);\n";
  for (size_t i = 0; i < list.size(); ++i) {
    const NvoFragment& f = *list[i];
    // The braces let two fragments, or one fragment used twice, declare the same local names.
    s += "  // " + f.name + "\n  {\n";
    const std::string& code = f.code;
    for (size_t k = 0; k < code.size(); ++k) {
      if (code[k] != '$') {
        s.push_back(code[k]);
        continue;
      }
      // The cast matters: isalnum is undefined for negative char values other than EOF.
      size_t j = k + 1;
      while (j < code.size() && (isalnum(static_cast<unsigned char>(code[j])) || code[j] == '_')) ++j;
      std::string name = code.substr(k + 1, j - k - 1);
      for (size_t c = 0; c < f.constants.size(); ++c)
        if (f.constants[c].name == name) {
          uint32_t id = static_cast<uint32_t>(
              std::find(constant_names_.begin(), constant_names_.end(), name) - constant_names_.begin());
          // Base register plus this use's element: base 10 and element 2 give c[12]. The index c
          // is shared by f.constants and instance_elements[i], which were filled in the same
          // order.
          s += "c[" + std::to_string(base[id] + static_cast<int32_t>(instance_elements[i][c])) + "]";
        }
      // Stops one short of j because the loop's own increment then lands on the first character
      // after the name.
      k = j - 1;
    }
    s += "  }\n";
  }
  // Stored before the device is asked, so last_source still shows a body the device refuses.
  source_ = s;
  if (!device) return OK;
  if (!handle) return fail("no handle");
  if (device->create_vertex_shader(declaration, element_count, source_.c_str(), usage, handle) != D3D_OK)
    return fail("the device refused the linked shader");
  return OK;
}

int ShaderLinker::delete_shader(GpuDevice* device, uint32_t handle) {
  if (!device || device->delete_vertex_shader(handle) != D3D_OK) return fail("cannot delete the shader");
  return OK;
}

// An unused constant or element is not a failure: the call returns OK with -1. With first register
// 10 and three elements, element 2 gives 12 and element 3 gives -1.
int ShaderLinker::get_constant_register(uint32_t constant_id, uint32_t element, int32_t* reg) {
  if (!reg) return fail("no register");
  *reg = -1;
  for (const Assignment& a : assignments_)
    if (a.constant == constant_id && element < a.elements) *reg = a.first + static_cast<int32_t>(element);
  return OK;
}
