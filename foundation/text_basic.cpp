/*
 * Defines the shared text_basic object and ties its argument-free load to FILE_NAME.
 */
#include "foundation/text_basic.h"

TextBasic text_basic;

void TextBasic::load() {
  TxtRes::load(FILE_NAME);
}
