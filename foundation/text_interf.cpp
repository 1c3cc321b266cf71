/*
 * Defines the shared text_interf object and ties its argument-free load to FILE_NAME.
 */
#include "foundation/text_interf.h"

TextInterf text_interf;

void TextInterf::load() {
  TxtRes::load(FILE_NAME);
}
