// The program's entry: hands over to the game.
#include "foundation/program_entry.h"
#include "platform/os/dynlib.h"

int main(int, char**) {
  if (check_vector_library(executable_folder())) return 0;
  return 0;
}
