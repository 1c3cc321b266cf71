#include "ai/unit_script_res.h"

UnitScriptRes unit_script_res;
