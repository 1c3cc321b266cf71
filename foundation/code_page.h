// Code pages: the table of 25 character routines through which every CharPtr operation works.
// set_code_page installs one of four sets once at start-up; until then the single-byte set (mode 0,
// Windows-1252 letters) is in force.
#pragma once

#include <cstdint>

// Character values: one byte, or for a multibyte character its bytes joined high byte first.
using CpChar = uint32_t;

struct CodePageRoutines {
  CpChar (*get)(const char* p);                                  // 0
  char* (*advance)(const char* p);                               // 1
  char* (*put)(char* p, CpChar c);                               // 2
  int (*length)(const char* s);                                  // 3
  int (*byte_size)(const char* s);                               // 4
  char* (*copy)(char* dst, const char* src);                     // 5
  char* (*copy_n)(char* dst, const char* src, int n);            // 6
  char* (*copy_n_bytes)(char* dst, const char* src, int n);      // 7
  char* (*append)(char* dst, const char* src);                   // 8
  char* (*append_n)(char* dst, const char* src, int n);          // 9
  char* (*append_n_bytes)(char* dst, const char* src, int n);    // 10
  char* (*find_char)(const char* s, CpChar c);                   // 11
  char* (*find_last_char)(const char* s, CpChar c);              // 12
  char* (*find_text)(const char* s, const char* text);           // 13
  int (*compare)(const char* a, const char* b);                  // 14
  int (*compare_n)(const char* a, const char* b, int n);         // 15
  int (*compare_n_bytes)(const char* a, const char* b, int n);   // 16
  int (*collate)(const char* a, const char* b);                  // 17
  int (*collate_n)(const char* a, const char* b, int n);         // 18
  int (*collate_nocase)(const char* a, const char* b);           // 19
  int (*collate_n_nocase)(const char* a, const char* b, int n);  // 20
  CpChar (*to_lower_char)(CpChar c);                             // 21
  CpChar (*to_upper_char)(CpChar c);                             // 22
  char* (*to_lower)(char* s);                                    // 23
  char* (*to_upper)(char* s);                                    // 24
};
static_assert(sizeof(CodePageRoutines) == 25 * sizeof(void*));

// The routines in force.
extern CodePageRoutines code_page_routines;
// Bytes in a text terminator: 2 in mode 2, else 1.
extern int32_t terminator_size;
// Non-zero for the lead bytes of mode 3.
extern uint8_t lead_byte_flags[256];

// Chooses the routines from the values of "RESOURCE\CODEPAGE.RES". A locale the C library accepts,
// or a code page it can serve, selects mode 1. Only the character type and collation categories
// of the locale are taken: numbers always parse and print in the "C" locale.
void set_code_page(const char* locale_name, uint32_t code_page, int mode, const char* lead_bytes);

// Back to the start-up state: mode 0, the "C" locale, no lead bytes.
void reset_code_page();

// The four values of a code-page file.
struct CodePageFile {
  char locale_name[81];
  uint32_t code_page;
  int32_t mode;
  char lead_bytes[121];  // empty when the file ends after the mode
};

class FileTxt;

// Reads the values of a code-page file: the locale name (80 characters at most), the code page
// and the mode (decimal), and the lead-byte list (120 characters at most).
void read_code_page(FileTxt& file, CodePageFile& out);

// Reads "RESOURCE\CODEPAGE.RES" (or the file given) when it exists and passes its values to
// set_code_page; answers whether it did.
bool load_code_page(const char* file_name = "RESOURCE\\CODEPAGE.RES");

// One character's lower-case and upper-case form in the code page in force.
CpChar cp_tolower(CpChar c);
CpChar cp_toupper(CpChar c);
