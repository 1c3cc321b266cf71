/*
 * Turns a list of column widths into running offsets once, then cuts texts and numbers out of raw
 * records by column index.
 */
#include "data/table_columns.h"

#include <algorithm>

#include "foundation/error_reporter.h"
#include "foundation/misc.h"

TableColumns::TableColumns(Db& db, const char* table, std::initializer_list<int> widths) {
  int at = 0;
  for (int w : widths) {
    // Widths 4, 10 and 3 give offsets 0, 4 and 14 and a needed length of 17; longer records pass
    // too.
    offsets_.push_back(at);
    widths_.push_back(w);
    at += w;
  }
  if (db.data_length() < at) {
    error_reporter.fatal("Invalid table %s: its records hold %d characters, the columns need %d", table,
                         db.data_length(), at);
    return;
  }
  ok_ = true;
}

void TableColumns::text(const uint8_t* rec, int column, char* dst, int max_chars) const {
  const size_t c = static_cast<size_t>(column);
  Misc::copy_trimmed(dst, rec + offsets_[c], std::min(widths_[c], max_chars));
}

int32_t TableColumns::number(const uint8_t* rec, int column) const {
  const size_t c = static_cast<size_t>(column);
  char buffer[Misc::FIELD_LIMIT + 1];
  return Misc::atoi_n(buffer, rec + offsets_[c], widths_[c]);
}
