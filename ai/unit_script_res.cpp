#include "ai/unit_script_res.h"

#include "foundation/error_reporter.h"

UnitScriptRes unit_script_res;

int32_t UnitScriptRes::find(const char* name) {
  if (!told_) {
    told_ = true;
    error_reporter.note("Unit AI script %s: the unit AI is not built yet; no unit type gets a script",
                        name ? name : "");
  }
  return 0;
}
