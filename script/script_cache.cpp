#include "script/script_cache.h"

ScriptCache script_cache;
