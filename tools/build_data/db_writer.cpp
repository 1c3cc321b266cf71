/*
 * Builds dBASE III table files, either from a text source or from a DbTable filled in by code.
 * step_tables finds the loose sources, parse_table_text turns each into fields and rows, and
 * write_db lays these out as header, field descriptors and fixed-width records. Text is converted
 * to code page 850 during parsing, so write_db deals in plain bytes and repeats the width check
 * for tables that did not come from text.
 */
#include "tools/build_data/db_writer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

// Unicode code points of the code page 850 bytes 0x80..0xFF.
const uint16_t cp850_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// CR counts as a blank, so sources with CR LF line ends parse the same as those with LF.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits a line at '|' outside double quotes; quoted values keep their blanks.
std::vector<std::string> split_values(const std::string& line, const std::string& where) {
  std::vector<std::string> values;
  std::string cur;
  bool quoted_value = false;
  size_t i = 0;
  // Ends the current value and resets the state for the next one. Only unquoted values are
  // trimmed.
  auto finish = [&] {
    values.push_back(quoted_value ? cur : trim(cur));
    cur.clear();
    quoted_value = false;
  };
  while (i < line.size()) {
    char c = line[i];
    // A quote opens a quoted value only when nothing but blanks came before it; in ab"c it is an
    // ordinary character.
    if (c == '"' && trim(cur).empty()) {
      // A quoted value: up to the closing quote, then only blanks before '|'.
      cur.clear();
      quoted_value = true;
      ++i;
      for (;;) {
        if (i >= line.size()) throw BuildError(where + ": missing closing quote");
        if (line[i] == '"') {
          // A doubled quote stands for one quote inside the value, so "a ""b""" reads as a "b".
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cur += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cur += line[i++];
      }
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      if (i < line.size() && line[i] != '|') throw BuildError(where + ": text after a closing quote");
      continue;
    }
    if (c == '|') {
      finish();
      ++i;
      continue;
    }
    if (quoted_value) throw BuildError(where + ": text after a closing quote");
    cur += c;
    ++i;
  }
  // The last value has no '|' after it, so a line gives one value more than it has separators, and
  // a trailing '|' adds an empty value.
  finish();
  return values;
}

bool parse_uint(const std::string& s, uint32_t& out) {
  // Nine digits give at most 999999999, which fits 32 bits, so the sum below cannot overflow. On
  // failure the output keeps its old value.
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  out = v;
  return true;
}

// Accepts an optional sign, digits and at most one dot, so "-1.5", ".5" and "5." pass. A lone sign
// or dot fails for lack of a digit, and exponents such as "1e3" are refused.
bool is_number(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false, dot = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9')
      digits = true;
    else if (s[i] == '.' && !dot)
      dot = true;
    else
      return false;
  }
  return digits;
}

}  // namespace

// Each character becomes one byte. For example, the bytes C3 A9 decode to 0x00E9, found at index 2
// of the table and written as 0x82. Sequences of four bytes are refused, which loses nothing
// because every code point in the table fits in three.
std::string utf8_to_cp850(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    int extra;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else {
      throw BuildError("text \"" + text + "\" is not UTF-8 of code page 850 characters");
    }
    // i + extra is the index of the last byte of the sequence, so it must lie inside the text
    // before the loop reads it.
    if (i + extra >= text.size()) throw BuildError("text \"" + text + "\" is cut in a UTF-8 sequence");
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) throw BuildError("text \"" + text + "\" is not valid UTF-8");
      // Each continuation byte adds its low six bits.
      cp = (cp << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    int found = -1;
    for (int k = 0; k < 128; ++k)
      if (cp850_high[k] == cp) found = k;
    if (found < 0) throw BuildError("text \"" + text + "\" has a character outside code page 850");
    out += static_cast<char>(0x80 + found);
  }
  return out;
}

uint32_t DbTable::record_length() const {
  // Starts at 1 for the deletion flag that precedes the fields: widths 7, 3, 3 and 4 make records
  // of 18 bytes.
  uint32_t n = 1;
  for (const auto& f : fields) n += f.width;
  return n;
}

int DbTable::field_index(const std::string& name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == name) return static_cast<int>(i);
  return -1;
}

Bytes write_db(const DbTable& table) {
  if (table.fields.empty()) throw BuildError("a table needs at least one field");
  uint32_t record_length = table.record_length();
  // 32 bytes of file header, 32 for each field and one end byte; four fields give 161. It has to
  // match what is written below, because the records begin at this offset.
  uint32_t header_length = 32 * static_cast<uint32_t>(table.fields.size()) + 33;
  // Both lengths are stored as 16-bit numbers and would be cut silently beyond that.
  if (record_length > 0xffff || header_length > 0xffff) throw BuildError("table records too long");

  ByteWriter out;
  out.u8(0x03);  // dBASE III, no memo
  out.u8(100);   // last update 2000-01-01, fixed so the output does not depend on the day
  out.u8(1);
  out.u8(1);
  out.u32(static_cast<uint32_t>(table.rows.size()));
  out.u16(header_length);
  out.u16(record_length);
  out.fill(20, 0);

  // Offset of the field within a record; 0 is the deletion flag.
  uint32_t position = 1;
  for (const auto& f : table.fields) {
    if (f.name.empty()) throw BuildError("a field has no name");
    // The field keeps room for a terminator, so a name longer than 10 bytes fails here.
    out.fixed(f.name, 11);
    out.u8(static_cast<uint8_t>(f.type));
    out.u32(position);
    if (f.type == 'N') {
      if (f.width == 0 || f.width > 255 || f.decimals > 255)
        throw BuildError("field " + f.name + ": numeric width must be 1 to 255");
      out.u8(f.width);
      out.u8(f.decimals);
    } else {
      if (f.width == 0 || f.width > 0xffff)
        throw BuildError("field " + f.name + ": width must be 1 to 65535");
      out.u16(f.width);  // character fields: width and decimals form one u16 width
    }
    // Fills the descriptor up to 32 bytes, the size counted in header_length.
    out.fill(14, 0);
    position += f.width;
  }
  out.u8(0x0D);

  for (size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    // A row must have a value for each field, since the loop below looks up the field by the
    // value's index.
    if (row.size() != table.fields.size())
      throw BuildError("record " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                       " values for " + std::to_string(table.fields.size()) + " fields");
    bool deleted = false;
    // deleted_rows holds row indexes from 0, while the error messages count records from 1. A
    // deleted row is still written in full, and only its flag differs.
    for (size_t d : table.deleted_rows) deleted |= d == r;
    out.u8(deleted ? '*' : ' ');
    for (size_t i = 0; i < row.size(); ++i) {
      const DbField& f = table.fields[i];
      const std::string& v = row[i];
      if (v.size() > f.width)
        throw BuildError("record " + std::to_string(r + 1) + ", field " + f.name + ": \"" + v +
                         "\" is wider than " + std::to_string(f.width));
      if (f.type == 'N') {
        // Numbers are set to the right and other values to the left. In a field of width 3, the
        // number 7 becomes two blanks and "7".
        out.fill(f.width - v.size(), ' ');
        out.raw(v);
      } else {
        out.raw(v);
        out.fill(f.width - v.size(), ' ');
      }
    }
  }
  out.u8(0x1A);
  // The move avoids copying the whole buffer, as a member of a local object is not moved on return
  // by itself.
  return std::move(out.bytes);
}

// The first line that is neither blank nor a comment declares the fields, and each later one is a
// record. A file with only the field line gives a table without rows.
DbTable parse_table_text(const std::string& text, const std::string& source_name) {
  DbTable table;
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  bool have_header = false;
  while (std::getline(in, line)) {
    ++line_no;
    std::string where = source_name + ":" + std::to_string(line_no);
    std::string t = trim(line);
    // A record whose first value begins with '#' has to quote that value, or the line is taken as
    // a comment.
    if (t.empty() || t[0] == '#') continue;
    try {
      if (!have_header) {
        for (const auto& spec : split_values(line, where)) {
          std::istringstream ss(spec);
          std::string name, type, width, rest;
          ss >> name >> type >> width;
          if (name.empty() || type.size() != 1 || width.empty() || (ss >> rest))
            throw BuildError(where + ": field \"" + spec + "\" is not NAME TYPE WIDTH");
          DbField f;
          f.name = name;
          f.type = type[0];
          std::string w = width, d;
          // A width such as "8.2" means 8 characters in all with 2 decimals.
          if (size_t dot = width.find('.'); dot != std::string::npos) {
            w = width.substr(0, dot);
            d = width.substr(dot + 1);
          }
          if (!parse_uint(w, f.width) || (!d.empty() && !parse_uint(d, f.decimals)))
            throw BuildError(where + ": bad width \"" + width + "\"");
          if (f.name.size() > 10) throw BuildError(where + ": field name " + f.name + " longer than 10");
          if (table.field_index(f.name) >= 0) throw BuildError(where + ": field " + f.name + " twice");
          table.fields.push_back(f);
        }
        have_header = true;
        continue;
      }
      auto values = split_values(line, where);
      if (values.size() != table.fields.size())
        throw BuildError(where + ": " + std::to_string(values.size()) + " values for " +
                         std::to_string(table.fields.size()) + " fields");
      std::vector<std::string> row;
      for (size_t i = 0; i < values.size(); ++i) {
        const DbField& f = table.fields[i];
        // Converted before the width check, because the width counts code page bytes: an accented
        // letter takes two bytes in UTF-8 but only one in the field.
        std::string v = utf8_to_cp850(values[i]);
        // An empty number is allowed and is written as blanks.
        if (f.type == 'N' && !v.empty() && !is_number(v))
          throw BuildError(where + ": field " + f.name + ": \"" + v + "\" is not a number");
        if (v.size() > f.width)
          throw BuildError(where + ": field " + f.name + ": \"" + values[i] + "\" is wider than " +
                           std::to_string(f.width));
        row.push_back(v);
      }
      table.rows.push_back(std::move(row));
    } catch (const BuildError& e) {
      std::string msg = e.what();
      // Errors raised in this function already start with the source name and pass unchanged.
      // Those from helpers such as utf8_to_cp850 do not know the line, so it is added here.
      if (msg.rfind(source_name, 0) == 0) throw;
      throw BuildError(where + ": " + msg);
    }
  }
  if (!have_header) throw BuildError(source_name + ": no field line");
  return table;
}

// Loose tables: sample/tables/<data path>.tbl becomes the table file <data path>.
void step_tables(Builder& b) {
  namespace fs = std::filesystem;
  fs::path root = b.source_path("tables");
  std::error_code ec;
  // The tables folder is optional; without it the step does nothing.
  if (!fs::is_directory(root, ec)) return;
  std::vector<std::string> sources;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".tbl")
      sources.push_back(fs::relative(entry.path(), root).generic_string());
  // The recursive iterator has no fixed order; sorting makes the sequence of writes, and the first
  // error reported, repeatable.
  std::sort(sources.begin(), sources.end());
  for (const auto& rel : sources) {
    // Removes ".tbl", so the rest of the name carries the real extension: "RESOURCE/A.RES.tbl" is
    // written as "RESOURCE/A.RES".
    std::string data_path = rel.substr(0, rel.size() - 4);
    Bytes bytes = write_db(parse_table_text(b.read_source("tables/" + rel), "tables/" + rel));
    b.write(data_path, bytes);
  }
}

}  // namespace build_data
