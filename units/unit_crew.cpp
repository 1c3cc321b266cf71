// Not built yet: every crew function answers as for an absent record and says so once.
#include "units/unit_crew.h"

#include "foundation/error_reporter.h"

namespace {

void not_built() {
  static bool told = false;
  if (!told) {
    told = true;
    error_reporter.note("Unit crews: not built");
  }
}

}  // namespace

int32_t attach_unit(int32_t, int32_t, const char*, int32_t) {
  return not_built(), -1;
}
int32_t get_attaching_unit_recno(int32_t) {
  return not_built(), -1;
}
int32_t detach_unit(int32_t, int32_t) {
  return not_built(), -1;
}
int32_t can_attach(int32_t) {
  return not_built(), -1;
}
int32_t is_all_attached(int32_t, const char*) {
  return not_built(), -1;
}
int32_t get_nearest_attach_point(int32_t, int32_t, const char*) {
  return not_built(), -1;
}
int32_t get_nearest_attach_point_x(int32_t, int32_t) {
  return not_built(), -1;
}
int32_t get_nearest_attach_point_y(int32_t, int32_t) {
  return not_built(), -1;
}
int32_t get_nearest_attach_point_z(int32_t, int32_t) {
  return not_built(), -1;
}
float dist_to_attaching_point(int32_t) {
  return not_built(), 0.0f;
}
int32_t get_attaching_index(int32_t) {
  return not_built(), 0;
}
