/*
 * Opens a pack, passes its entries in order to a callback and closes it again.
 */
#include "data/list_text.h"

#include "foundation/error_reporter.h"
#include "foundation/reslx.h"

void for_each_text_entry(
    const char* pack_path,
    const std::function<void(const uint8_t* data, uint32_t size, const char* entry)>& add) {
  Reslx pack;
  pack.open(pack_path, 0, 0);
  for (int i = 1; i <= pack.entry_count(); ++i) {
    const ResPackEntry* entry = pack.entry(i);
    const char* entry_name = entry ? entry->name : "?";
    const uint32_t size = pack.size(i);
    const uint8_t* data = pack.load(i);
    if (!data && size) error_reporter.fatal("Error reading %s, entry %s", pack_path, entry_name);
    // An entry of size 0 may come back null; it is still handed on, with size 0.
    add(data, data ? size : 0, entry_name);
  }
  pack.close();
}
