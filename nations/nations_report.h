// The nations as text, one field a line: what tess_dump prints of a saved game's nations and what the
// golden days of the tests compare.
#pragma once

#include <string>

class NationArray;

std::string nations_report(const NationArray& nations);
