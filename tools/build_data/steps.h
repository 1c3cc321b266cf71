// The builder's step list.
#pragma once

#include <span>

namespace build_data {

class Builder;

struct Step {
  const char* name;
  const char* what;
  void (*run)(Builder&);
};

std::span<const Step> build_steps();

}  // namespace build_data
