/*
 * Defines the one letter screen object that the whole program shares.
 */
#include "screens/letter_interface.h"

LetterInterface letter_interface;
