// The collision and movement world (global `physis_sys`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class PhysisSys {
 public:
  // Creates the world; its default body parameter starts at 1.0.
  void create() { default_param = 1.0f; }
  void destroy() {}
  // The parameter of bodies that belong to no unit.
  void set_default_param(float value) { default_param = value; }
  float default_param = 0.0f;
};

extern PhysisSys physis_sys;
