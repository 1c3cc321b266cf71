// The mesh's arrays come from the tracked allocator under the source name "plane".
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/mem.h"

namespace plane_alloc {

inline constexpr const char* SOURCE = "plane";

// n elements, contents undefined (at least one element is allocated).
template <class T>
T* make(int32_t n) {
  return static_cast<T*>(mem.get(sizeof(T) * size_t(n > 0 ? n : 1), SOURCE, __LINE__));
}
// n zeroed elements.
template <class T>
T* make_zero(int32_t n) {
  return static_cast<T*>(mem.get_zero(sizeof(T) * size_t(n > 0 ? n : 1), SOURCE, __LINE__));
}
// The array resized to n elements, keeping the first ones.
template <class T>
T* grow(T* p, int32_t n) {
  return static_cast<T*>(mem.resize(p, sizeof(T) * size_t(n > 0 ? n : 1), SOURCE, __LINE__));
}
template <class T>
void release(T*& p) {
  if (p) mem.del(const_cast<void*>(static_cast<const void*>(p)), SOURCE, __LINE__);
  p = nullptr;
}

}  // namespace plane_alloc
