/*
 * Holds the program's one attack_combo_interface object, whose build and free do nothing.
 */
#include "screens/attack_combo_interface.h"

AttackComboInterface attack_combo_interface;
