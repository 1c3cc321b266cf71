/*
 * Creates, shares, finds and frees textures through four pointer lists. A managed texture sits in
 * the named list, sorted by case-folded name, or in the unnamed list, sorted by address; the
 * pending and keep lists are further address-sorted views of the same objects. get_texture returns
 * a listed texture or loads a file at once or in the background, and poll_loads later runs the
 * completion that attaches the result. release parks the last reference in the keep list while
 * caching is on, and otherwise deletes. init must run before names can be looked up in the
 * folders.
 */
#include "engine3d/texture_array.h"

#include <cstring>
#include <string>

#include "engine3d/render_device.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_bump.h"
#include "engine3d/texture_cube.h"
#include "engine3d/texture_target.h"
#include "foundation/async_reader.h"
#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "platform/d3dx/d3dx_texture.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

TextureArray texture_array;

namespace {

// Orders names by their folded bytes as unsigned values, and a name that ends first sorts first:
// "rock" and "ROCK" are equal, "rock" comes before "Rock2". Inserts and searches must share this
// order or the binary search misses entries.
int compare_names(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char ca = static_cast<unsigned char>(os::fold_case(*a));
    const unsigned char cb = static_cast<unsigned char>(os::fold_case(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

// Capacity rises in whole steps of GROWTH, so going from 64 entries to 65 makes room for 128. The
// block may move, which is why the list pointer is passed by reference.
void grow(Texture**& list, int32_t& capacity, int32_t needed) {
  if (needed <= capacity) return;
  while (capacity < needed) capacity += TextureArray::GROWTH;
  list = static_cast<Texture**>(mem_resize(list, size_t(capacity) * sizeof(Texture*)));
}

void insert_at(Texture**& list, int32_t& count, int32_t& capacity, int32_t pos, Texture* t) {
  grow(list, capacity, count + 1);
  std::memmove(&list[pos + 1], &list[pos], size_t(count - pos) * sizeof(Texture*));
  list[pos] = t;
  ++count;
}

void remove_at(Texture** list, int32_t& count, int32_t pos) {
  std::memmove(&list[pos], &list[pos + 1], size_t(count - pos - 1) * sizeof(Texture*));
  --count;
}

// Position of t in a list sorted by address, or -(insert position) - 1.
int32_t search_address(Texture* const* list, int32_t count, const Texture* t) {
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (list[mid] == t) return mid;
    // std::less gives a total order even for pointers to unrelated objects, which a plain < does
    // not promise.
    if (std::less<const Texture*>()(list[mid], t))
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // The extra -1 keeps a miss at position 0 apart from a hit at 0: a miss there gives -1, and
  // callers get the position back as -at - 1.
  return -lo - 1;
}

// Position of a name in the named list (any entry of that name), or -(insert position) - 1.
int32_t search_name(Texture* const* list, int32_t count, const char* name) {
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int c = compare_names(list[mid]->name, name);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -lo - 1;
}

void free_list(Texture**& list, int32_t& count, int32_t& capacity) {
  if (list) mem_del(list);
  list = nullptr;
  count = capacity = 0;
}

std::string native_path(const char* data_path) {
  return os::Path::data(data_path).native();
}

// Loads a file as a 2D texture at once; a refusal is fatal.
GpuTexture* load_2d(const char* path, int32_t mip_levels) {
  GpuTexture* t = nullptr;
  const std::string native = native_path(path);
  const GpuResult r =
      mip_levels == 0
          ? d3dx_create_texture_from_file(render_device.device, native.c_str(), &t)
          : d3dx_create_texture_from_file_ex(render_device.device, native.c_str(), D3DX_DEFAULT, D3DX_DEFAULT,
                                             uint32_t(mip_levels), 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                             D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
  if (gpu_failed(r)) error_reporter.fatal("Cannot read texture %s", d3dx_last_error().c_str());
  return t;
}

GpuTexture* load_2d_memory(const void* data, int32_t size, int32_t mip_levels, const char* name) {
  GpuTexture* t = nullptr;
  const GpuResult r =
      mip_levels == 0
          ? d3dx_create_texture_from_file_in_memory(render_device.device, data, uint32_t(size), &t, name)
          : d3dx_create_texture_from_file_in_memory_ex(render_device.device, data, uint32_t(size),
                                                       D3DX_DEFAULT, D3DX_DEFAULT, uint32_t(mip_levels), 0,
                                                       D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                       D3DX_DEFAULT, 0, nullptr, nullptr, &t, name);
  // A refused buffer gives null instead of a fatal error, and the completion then leaves the
  // texture with nothing attached.
  return gpu_failed(r) ? nullptr : t;
}

void attach_bump(TextureBump* bump, GpuTexture* height_map) {
  GpuTexture* made = nullptr;
  TextureBump::make_bump_map(height_map, &made);
  if (made) {
    bump->attach_loaded(made, Texture::BUMP);
    made->release();
  }
}

}  // namespace

TextureArray::~TextureArray() {
  deinit();
}

void TextureArray::init(int texture_detail) {
  deinit();
  mip_levels = 0;
  keep_cache = 1;
  current_stamp = 1;
  tex_dir.init();
  tex_dir.add_extension(".DDS");
  tex_dir.add_extension(".TGA");
  tex_dir.add_extension(".BMP");
  tex_dir.add_group("ITEM");
  auto exists = [](const char* folder) { return os::is_folder(os::Path::data(folder)); };
  if (exists("INT8X6\\")) {
    tex_dir.add_folder("INT8X6\\", 0, nullptr, 0);
    if (exists("INT8X6\\ITEM\\")) tex_dir.add_folder("INT8X6\\ITEM\\", 0, "ITEM", 0);
  }
  tex_dir.add_folder("SAVE\\", 0, nullptr, 1);
  static const char* const orders[4][3] = {{"TEXTUREL\\", "TEXTURE\\", "TEXTUREH\\"},
                                           {"TEXTURE\\", "TEXTUREL\\", "TEXTUREH\\"},
                                           {"TEXTUREH\\", "TEXTURE\\", "TEXTUREL\\"},
                                           {"TEXTUREH\\", "TEXTURE\\", "TEXTUREL\\"}};
  // A detail outside 0 to 3 falls back to 1, so 7 gives the order TEXTURE, TEXTUREL, TEXTUREH.
  const int detail = texture_detail >= 0 && texture_detail <= 3 ? texture_detail : 1;
  for (const char* q : orders[detail]) {
    if (!exists(q)) continue;
    for (const char* sub : {"ITEM\\", "UNIT\\", "TERRAIN\\", "PARTICLE\\", "MISC\\"}) {
      const std::string folder = std::string(q) + sub;
      if (exists(folder.c_str())) tex_dir.add_folder(folder.c_str(), 0, nullptr, 0);
    }
    tex_dir.add_folder(q, 1, nullptr, 0);
  }
  tex_dir.scan();
}

void TextureArray::deinit() {
  trim_cache(0);
  // Set after trim_cache, which restores the old value. With caching still on, the releases below
  // would park textures instead of deleting them.
  keep_cache = 0;
  // A texture still loading carries the load's reference beside its user's. This pass drops the
  // first, and the passes over the lists below drop the other.
  while (pending_count > 0) {
    // A release that does not delete leaves the entry; drop it from the list either way.
    Texture* t = pending[pending_count - 1];
    --pending_count;
    release(t);
  }
  // Walking from the end means a deletion does not shift entries still to be visited; the inner
  // test covers a release that shortens the list further.
  for (int32_t i = unnamed_count - 1; i >= 0; --i) {
    if (i < unnamed_count) release(unnamed[i]);
  }
  for (int32_t i = named_count - 1; i >= 0; --i) {
    if (i < named_count) release(named[i]);
  }
  free_list(named, named_count, named_capacity);
  free_list(unnamed, unnamed_count, unnamed_capacity);
  free_list(keep, keep_count, keep_capacity);
  free_list(pending, pending_count, pending_capacity);
  missing_named.clear();
}

void TextureArray::warn_missing(const char* name) {
  // Without a folder index (the engine not started) no folder was searched.
  if (!tex_dir.initialised) return;
  std::string key = name;
  for (char& c : key) c = os::fold_case(c);
  // The folded key makes Rock and ROCK share a single warning; a failed insert means it was
  // already given.
  if (!missing_named.insert(key).second) return;
  error_reporter.warn("Cannot find the texture %s in the texture folders", name);
}

// Adds no reference, so a caller that keeps the result has to call add_ref itself.
Texture* TextureArray::find(const char* name) {
  if (!name) return nullptr;
  const int32_t at = search_name(named, named_count, name);
  return at >= 0 ? named[at] : nullptr;
}

int32_t TextureArray::add_ref(Texture* t) {
  if (!t) return 0;
  t->stamp = current_stamp;
  return ++t->ref_count;
}

// t must not be listed yet: the search then gives a negative result that turns into the insert
// position, while a hit would turn into a negative index.
Texture* TextureArray::enter_unnamed(Texture* t) {
  const int32_t at = search_address(unnamed, unnamed_count, t);
  insert_at(unnamed, unnamed_count, unnamed_capacity, -at - 1, t);
  return t;
}

Texture* TextureArray::new_texture_2d() {
  return enter_unnamed(new Texture2D(this));
}
Texture* TextureArray::new_texture_cube() {
  return enter_unnamed(new TextureCube(this));
}
Texture* TextureArray::new_texture_bump() {
  return enter_unnamed(new TextureBump(this));
}
Texture* TextureArray::new_texture_target() {
  return enter_unnamed(new TextureTarget(this));
}

// Several textures can carry one name, and the binary search may land on any of them, so the walk
// goes outward on both sides until the pointer matches. A hit at index 5 with t at index 4 answers
// 5, the 1-based position.
int32_t TextureArray::locate_named(Texture* t) const {
  const int32_t at = search_name(named, named_count, t->name);
  if (at < 0) return 0;
  if (named[at] == t) return at + 1;
  for (int32_t step = 1; at - step >= 0 || at + step < named_count; ++step) {
    if (at - step >= 0 && named[at - step] == t) return at - step + 1;
    if (at + step < named_count && named[at + step] == t) return at + step + 1;
  }
  return 0;
}

void TextureArray::rename(Texture* t, const char* new_name) {
  if (t->name[0]) {
    if (const int32_t pos = locate_named(t)) remove_at(named, named_count, pos - 1);
  } else if (new_name && new_name[0]) {
    const int32_t at = search_address(unnamed, unnamed_count, t);
    if (at >= 0) remove_at(unnamed, unnamed_count, at);
  } else {
    return;  // unnamed and staying so
  }
  if (new_name && new_name[0]) {
    const int32_t at = search_name(named, named_count, new_name);
    // A name already present is allowed: the new entry goes in front of the one found, which keeps
    // equal names side by side.
    insert_at(named, named_count, named_capacity, at >= 0 ? at : -at - 1, t);
  } else {
    enter_unnamed(t);
  }
}

void TextureArray::add_pending(Texture* t) {
  const int32_t at = search_address(pending, pending_count, t);
  if (at < 0) insert_at(pending, pending_count, pending_capacity, -at - 1, t);
}

void TextureArray::add_to_keep_cache(Texture* t) {
  const int32_t at = search_address(keep, keep_count, t);
  if (at < 0) insert_at(keep, keep_count, keep_capacity, -at - 1, t);
}

Texture* TextureArray::get_texture(const char* name, int32_t kind, int32_t asynchronous) {
  if (!name) return nullptr;
  // A listed texture is shared whatever its kind and even while its file is still loading, so the
  // requested kind matters only for new textures.
  if (Texture* found = find(name)) {
    add_ref(found);
    return found;
  }
  if (kind < Texture::TWO_D || kind > Texture::BUMP) return nullptr;
  const char* found_path = tex_dir.find(name);
  if (!found_path) {
    warn_missing(name);
    return nullptr;
  }
  const std::string path = found_path;
  auto make = [&]() {
    Texture* t = kind == Texture::TWO_D  ? new_texture_2d()
                 : kind == Texture::CUBE ? new_texture_cube()
                                         : new_texture_bump();
    // Naming moves the texture from the unnamed list to the named one at once, so a second request
    // during a background load finds it instead of starting another read.
    t->set_name(name);
    return t;
  };
  if (asynchronous) {
    Texture* t = make();
    // Saved now so that a later set_mip_levels does not alter this load; attaching replaces it
    // with the real level count.
    t->levels = mip_levels;
    t->read_request = new AsyncReadRequest();
    t->read_request->set_path(path.c_str());
    add_pending(t);
    // The count becomes 2, so the user may release the texture before the read ends and the
    // completion still has a valid object.
    add_ref(t);  // the load's own reference
    const AsyncReadCallback completion = kind == Texture::TWO_D  ? &TextureArray::on_loaded_2d
                                         : kind == Texture::CUBE ? &TextureArray::on_loaded_cube
                                                                 : &TextureArray::on_loaded_bump;
    t->read_request->submit(nullptr, 0, -1, completion, t);
    return t;
  }
  // The file is read before the texture is listed, so a refused file leaves nothing behind.
  if (kind == Texture::CUBE) {
    GpuCubeTexture* cube = nullptr;
    const std::string native = native_path(path.c_str());
    const GpuResult r =
        mip_levels == 0
            ? d3dx_create_cube_texture_from_file(render_device.device, native.c_str(), &cube)
            : d3dx_create_cube_texture_from_file_ex(render_device.device, native.c_str(), D3DX_DEFAULT,
                                                    uint32_t(mip_levels), 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                    D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &cube);
    if (gpu_failed(r)) error_reporter.fatal("Cannot read texture %s", d3dx_last_error().c_str());
    Texture* t = make();
    static_cast<TextureCube*>(t)->attach_loaded(cube, Texture::CUBE);
    cube->release();
    return t;
  }
  GpuTexture* loaded = load_2d(path.c_str(), mip_levels);
  Texture* t = make();
  if (kind == Texture::TWO_D)
    static_cast<Texture2D*>(t)->attach_loaded(loaded, Texture::TWO_D);
  else
    attach_bump(static_cast<TextureBump*>(t), loaded);
  loaded->release();
  return t;
}

int32_t TextureArray::release(Texture* t) {
  if (!t) return 0;
  // The last user's reference is handed to the keep cache: the count goes from 1 to 2 here and
  // back to 1 below, so the texture stays listed and can be found again.
  if (t->ref_count == 1 && keep_cache == 1) {
    add_ref(t);
    t->stamp = current_stamp;
    add_to_keep_cache(t);
  }
  if (--t->ref_count > 0) return 0;
  int32_t position = 0;
  if (t->name[0]) {
    position = locate_named(t);
    if (position) remove_at(named, named_count, position - 1);
  } else {
    const int32_t at = search_address(unnamed, unnamed_count, t);
    if (at >= 0) {
      remove_at(unnamed, unnamed_count, at);
      position = at + 1;
    }
  }
  // The pending and keep lists must forget the pointer before the delete, as a stale entry would
  // be followed by a later poll or trim.
  const int32_t at = search_address(pending, pending_count, t);
  if (at >= 0) remove_at(pending, pending_count, at);
  const int32_t kept = search_address(keep, keep_count, t);
  if (kept >= 0) remove_at(keep, keep_count, kept);
  delete t;
  return position;
}

int32_t TextureArray::trim_cache(int32_t max_age) {
  const int32_t saved = keep_cache;
  // With caching on, release would put the entry straight back and this loop would not end.
  keep_cache = 0;
  int32_t i = 0;
  while (i < keep_count) {
    Texture* t = keep[i];
    // stamp serves as the age. With max_age 2, an entry at 1 goes to 2 and then 3 over two calls
    // and is released in the third; add_ref sets it back to current_stamp.
    if (max_age != 0 && max_age >= t->stamp) {
      ++t->stamp;
      ++i;
      continue;
    }
    remove_at(keep, keep_count, i);  // out of the cache before the release, which may delete it
    release(t);
  }
  keep_cache = saved;
  return keep_count;
}

void TextureArray::poll_loads(int32_t force) {
  int32_t budget = force ? pending_count + 10 : 2;
  int32_t i = 0;
  while (i < pending_count && budget > 0) {
    Texture* t = pending[i];
    AsyncReadRequest* request = t->read_request;
    if (!request || !request->is_done()) {
      ++i;
      continue;
    }
    --budget;
    // The entry and the request leave the texture before the completion runs: the completion's
    // final release may delete the texture, which is not touched again here.
    remove_at(pending, pending_count, i);
    t->read_request = nullptr;
    // A failed read reports 0 bytes, so the completion attaches nothing but still drops the load's
    // reference.
    const int32_t bytes = request->succeeded() ? request->bytes_read : 0;
    if (request->callback) request->callback(request->context, request->buffer, bytes);
    // Deleted only after the callback, which reads the buffer reached through the request.
    delete request;
  }
}

void TextureArray::on_loaded_2d(void* texture, void* buffer, int32_t bytes_read) {
  auto* t = static_cast<Texture*>(texture);
  if (bytes_read > 0) {
    // levels still holds the mip setting stored by get_texture; attach_loaded overwrites it.
    if (GpuTexture* loaded = load_2d_memory(buffer, bytes_read, t->levels, t->name)) {
      static_cast<Texture2D*>(t)->attach_loaded(loaded, Texture::TWO_D);
      loaded->release();
    }
  }
  // Has to be the last use of t, since this release may delete it.
  t->owner->release(t);
}

void TextureArray::on_loaded_cube(void* texture, void* buffer, int32_t bytes_read) {
  auto* t = static_cast<Texture*>(texture);
  if (bytes_read > 0) {
    GpuCubeTexture* cube = nullptr;
    const GpuResult r = t->levels == 0
                            ? d3dx_create_cube_texture_from_file_in_memory(
                                  render_device.device, buffer, uint32_t(bytes_read), &cube, t->name)
                            : d3dx_create_cube_texture_from_file_in_memory_ex(
                                  render_device.device, buffer, uint32_t(bytes_read), D3DX_DEFAULT,
                                  uint32_t(t->levels), 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                  D3DX_DEFAULT, 0, nullptr, nullptr, &cube, t->name);
    // A refused cube file is not fatal here: the texture stays without a base and is_loaded goes
    // on answering 0.
    if (!gpu_failed(r)) {
      static_cast<TextureCube*>(t)->attach_loaded(cube, Texture::CUBE);
      cube->release();
    }
  }
  t->owner->release(t);
}

void TextureArray::on_loaded_bump(void* texture, void* buffer, int32_t bytes_read) {
  auto* t = static_cast<Texture*>(texture);
  if (bytes_read > 0) {
    if (GpuTexture* height_map = load_2d_memory(buffer, bytes_read, t->levels, t->name)) {
      attach_bump(static_cast<TextureBump*>(t), height_map);
      height_map->release();
    }
  }
  t->owner->release(t);
}

void TextureArray::wait_loads() {
  for (;;) {
    int32_t loading = 0;
    for (int32_t i = 0; i < named_count; ++i) loading += named[i]->is_loading();
    for (int32_t i = 0; i < unnamed_count; ++i) loading += unnamed[i]->is_loading();
    // The wait grows with the number of loads, 30 for three of them. An alertable sleep lets
    // queued I/O completion routines run on this thread.
    if (loading > 0) os::sleep_alertable(uint32_t(10 * loading));
    // Runs even when the count was 0, because reads already done still wait for their completion
    // and would otherwise stay unattached on return.
    poll_loads(1);
    if (loading == 0) return;
  }
}
