// The interface text table "RESOURCE\T_INTERF.TXR".
#pragma once

#include "foundation/txt_res.h"

class TextInterf : public TxtRes {
 public:
  static constexpr const char* FILE_NAME = "RESOURCE\\T_INTERF.TXR";

  using TxtRes::load;
  void load();
};

extern TextInterf text_interf;
