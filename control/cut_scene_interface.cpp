#include "control/cut_scene_interface.h"

#include "foundation/error_reporter.h"

CutSceneInterface cut_scene_interface;

void CutSceneInterface::reset() {
  static bool said = false;
  if (said) return;
  said = true;
  error_reporter.note("CutSceneInterface::reset: cut scenes are not built yet; nothing happens");
}
