// The facilities of the scenario (barracks, shops, workshops) (global `facility_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class FacilityArray {
 public:
  void init() {}
  void deinit() {}
};

extern FacilityArray facility_array;
