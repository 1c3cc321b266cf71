/*
 * Answers scan-code lookups from two tables of 256 entries, one for codes and one for names. Each
 * table is built on the first lookup that needs it and stays unchanged afterwards. The public
 * functions check the range before indexing, so a scan code outside 0..255 gets the empty code or
 * a null name. Character keys carry their character as code, while function and navigation keys
 * carry a multiple of 256, which keeps them apart from the 8-bit characters.
 */
#include "media/key_codes.h"

#include <array>
#include <cstddef>

namespace {

struct Names {
  const char* plain;
  const char* num_lock;
};

std::array<KeyCode, 256> build_codes() {
  std::array<KeyCode, 256> t{};
  auto set = [&](int scan, int plain, int shifted, int caps) {
    t[scan] = {static_cast<uint16_t>(plain), static_cast<uint16_t>(shifted), static_cast<uint16_t>(caps), 0};
  };
  auto same = [&](int scan, int code) { set(scan, code, code, code); };

  same(1, 27);
  const char* digits = "1234567890-=";
  const char* digits_shifted = "!@#$%^&*()_+";
  // Caps Lock leaves these keys alone, so caps equals plain. translate_key recognises a letter by
  // the two being different.
  for (int i = 0; i < 12; i++) set(2 + i, digits[i], digits_shifted[i], digits[i]);
  same(14, 8);
  same(15, 9);
  same(28, 13);
  same(57, 32);
  auto letters = [&](int first, const char* row) {
    // Lower case lies 32 above upper case in ASCII: scan 16 gets 'q' (113) plain and 'Q' (81) for
    // both Shift and Caps Lock.
    for (int i = 0; row[i]; i++) set(first + i, row[i], row[i] - 32, row[i] - 32);
  };
  letters(16, "qwertyuiop");
  letters(30, "asdfghjkl");
  letters(44, "zxcvbnm");
  set(26, '[', '{', '[');
  set(27, ']', '}', ']');
  set(39, ';', ':', ';');
  set(40, '\'', '"', '\'');
  set(41, '`', '~', '`');
  set(43, '\\', '|', '\\');
  set(51, ',', '<', ',');
  set(52, '.', '>', '.');
  set(53, '/', '?', '/');

  // The flag is set after same(), because set() writes the whole entry and would clear it again.
  auto keypad = [&](int scan, int code) {
    same(scan, code);
    t[scan].keypad = 1;
  };
  keypad(55, '*');
  keypad(74, '-');
  keypad(78, '+');
  keypad(181, '/');
  const int pad_scans[] = {71, 72, 73, 75, 76, 77, 79, 80, 81, 82, 83};
  const char* pad_chars = "7894561230.";
  // The two lists run in parallel: scan 71 gets '7', scan 82 gets '0' and scan 83 gets '.'.
  for (int i = 0; i < 11; i++) keypad(pad_scans[i], pad_chars[i]);
  keypad(156, 13);

  same(141, '=');
  same(145, '@');
  same(146, ':');
  same(147, '_');
  same(179, ',');

  // The scan code goes into the high byte with a zero low byte, so scan 59 gives 15104.
  for (int scan = 59; scan <= 68; scan++) same(scan, scan * 256);
  same(87, 87 * 256);
  same(88, 88 * 256);
  // Taking off 128 gives these keys the high byte of their keypad twins: scan 200 becomes 72 * 256
  // = 18432, while scan 72 itself has the code '8'.
  for (int scan : {199, 200, 201, 203, 205, 207, 208, 209, 210, 211}) same(scan, (scan - 128) * 256);
  return t;
}

std::array<Names, 256> build_names() {
  std::array<Names, 256> t{};
  static const char* const F_NAMES[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
  for (int i = 0; i < 10; i++) t[59 + i] = {F_NAMES[i], F_NAMES[i]};
  t[87] = {"F11", "F11"};
  t[88] = {"F12", "F12"};
  t[71] = {"HOME", "7"};
  t[72] = {"UP", "8"};
  t[73] = {"PAGE UP", "9"};
  t[75] = {"LEFT", "4"};
  t[76] = {"CENTER", "5"};
  t[77] = {"RIGHT", "6"};
  t[79] = {"END", "1"};
  t[80] = {"DOWN", "2"};
  t[81] = {"PAGE DOWN", "3"};
  t[82] = {"INSERT", "0"};
  t[83] = {"DELETE", "."};
  t[199] = {"HOME", "HOME"};
  t[200] = {"UP", "UP"};
  t[201] = {"PAGE UP", "PAGE UP"};
  t[203] = {"LEFT", "LEFT"};
  t[205] = {"RIGHT", "RIGHT"};
  t[207] = {"END", "END"};
  t[208] = {"DOWN", "DOWN"};
  t[209] = {"PAGE DOWN", "PAGE DOWN"};
  t[210] = {"INSERT", "INSERT"};
  t[211] = {"DELETE", "DELETE"};
  t[219] = {"LEFT WINDOW", "LEFT WINDOW"};
  t[220] = {"RIGHT WINDOW", "RIGHT WINDOW"};
  t[221] = {"APP MENU", "APP MENU"};
  return t;
}

// The function-local static is built once, on first use, so callers running during static
// initialisation also find it complete.
const std::array<KeyCode, 256>& codes() {
  static const std::array<KeyCode, 256> table = build_codes();
  return table;
}

const std::array<Names, 256>& names() {
  static const std::array<Names, 256> table = build_names();
  return table;
}

const KeyCode NO_CODE{};

}  // namespace

const KeyCode& key_code_of(int scan) {
  if (scan < 0 || scan > 255) return NO_CODE;
  return codes()[static_cast<std::size_t>(scan)];
}

const char* key_name_of(int scan, bool num_lock) {
  if (scan < 0 || scan > 255) return nullptr;
  const Names& n = names()[static_cast<std::size_t>(scan)];
  return num_lock ? n.num_lock : n.plain;
}

int is_keypad_key(int scan) {
  return key_code_of(scan).keypad;
}
