// Dialog text files over arbitrary bytes: every text lies inside the file, and lookups stay in the
// table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "script/dialog_text_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    DialogTextResource texts;
    std::string image(reinterpret_cast<const char*>(data), size);
    texts.parse(image, "fuzz.res");
    // The texts point into the resource's own copy of the bytes: compare their content.
    for (int i = 1; i <= texts.count(); ++i) {
      const DialogLine* l = texts.line(i);
      if (l->text.size() > size || l->second.size() > size) std::abort();
      if (image.find(l->text) == std::string::npos) std::abort();
      if (!l->has_second && !l->second.empty()) std::abort();
    }
    const int n = texts.find("[1");
    if (n < 0 || n > texts.count()) std::abort();
    if (texts.line(0) || texts.line(texts.count() + 1)) std::abort();
  });
  return 0;
}
