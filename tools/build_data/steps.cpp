/*
 * Expands step_list.inc twice: first to declare the step functions, then to fill the table that
 * build_steps exposes.
 */
#include "tools/build_data/steps.h"

#include "tools/build_data/builder.h"

namespace build_data {

#define STEP(fn, what) void fn(Builder&);
#include "tools/build_data/step_list.inc"
#undef STEP

namespace {
#define STEP(fn, what) {#fn, what, &fn},
const Step steps[] = {
#include "tools/build_data/step_list.inc"
};
#undef STEP
}  // namespace

std::span<const Step> build_steps() {
  return steps;
}

}  // namespace build_data
