// Bytes from a file as an error message shows them: printable ASCII as it is, any other byte
// (and the backslash) as \xNN, so that damaged data cannot garble or steer the text it lands in.
#pragma once

#include <cstddef>
#include <string>

// The first `limit` bytes of `raw`, followed by "..." when it is longer.
std::string shown_text(const std::string& raw, size_t limit);
