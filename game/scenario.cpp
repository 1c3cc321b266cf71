#include "game/scenario.h"

void Scenario::write_record(bytes::Writer& out) const {
  out.i32(number);
  out.zeros(RECORD_SIZE - 4);
}

void Scenario::read_record(bytes::Reader& in) {
  number = in.i32();
  in.skip(RECORD_SIZE - 4);
}
