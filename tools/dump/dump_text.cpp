// tess_dump text: a text of a text table, formatted with the given arguments as the game would.
//   tess_dump text FILE SECTION INDEX [ARG...]
//   tess_dump text FILE --number N [ARG...]
// An argument that reads whole as a decimal integer is a number, one with a decimal point a
// floating value, anything else a text. The data folder's code page is set first.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/code_page.h"
#include "foundation/txt_res.h"
#include "tools/dump/dump_commands.h"

namespace {

bool read_int(const char* s, int32_t& out) {
  auto res = std::from_chars(s, s + std::strlen(s), out);
  return *s && res.ec == std::errc() && *res.ptr == 0;
}

TxtArg typed_arg(const char* s) {
  int32_t i;
  if (read_int(s, i)) return TxtArg(i);
  double d;
  auto res = std::from_chars(s, s + std::strlen(s), d, std::chars_format::fixed);
  if (*s && res.ec == std::errc() && *res.ptr == 0) return TxtArg(d);
  return TxtArg(s);
}

}  // namespace

int dump_text(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* file = argv[0];
  bool by_number = !std::strcmp(argv[1], "--number");
  int32_t key = 0;
  if (!read_int(argv[2], key)) return 2;
  std::vector<TxtArg> args;
  for (int i = 3; i < argc; ++i) args.push_back(typed_arg(argv[i]));
  load_code_page();
  TxtRes table;
  table.load(file);
  const char* text =
      by_number ? table.get_text_by_number_args(key, args) : table.get_text_args(argv[1], key, args);
  print_bytes(text, static_cast<int>(std::strlen(text)));
  std::printf("\n");
  table.free();
  return 0;
}
