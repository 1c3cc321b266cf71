// Keyboard scan codes of the input items (the classic PC set-1 numbering: extended keys carry
// 0x80). The numbers reach the key tables and the key bindings, so they never change.
#pragma once

#include <cstdint>

namespace input {

namespace dik {
// Codes begin at 1, which leaves 0 free to mean that a key has no code.
inline constexpr uint8_t ESCAPE = 0x01;
// The digits run 1 to 9 and then 0, as on the keyboard: digit d from 1 to 9 has code d + 1, so 5
// is 0x06, while 0 comes last at 0x0B.
inline constexpr uint8_t KEY_1 = 0x02;
inline constexpr uint8_t KEY_0 = 0x0B;
inline constexpr uint8_t MINUS = 0x0C;
inline constexpr uint8_t EQUALS = 0x0D;
inline constexpr uint8_t BACKSPACE = 0x0E;
inline constexpr uint8_t TAB = 0x0F;
// Letters are numbered along the keyboard rows, not by alphabet, so a code cannot be computed from
// a character. The top row runs from here to 0x19.
inline constexpr uint8_t Q = 0x10;
inline constexpr uint8_t W = 0x11;
inline constexpr uint8_t E = 0x12;
inline constexpr uint8_t R = 0x13;
inline constexpr uint8_t T = 0x14;
inline constexpr uint8_t Y = 0x15;
inline constexpr uint8_t U = 0x16;
inline constexpr uint8_t I = 0x17;
inline constexpr uint8_t O = 0x18;
inline constexpr uint8_t P = 0x19;
inline constexpr uint8_t LBRACKET = 0x1A;
inline constexpr uint8_t RBRACKET = 0x1B;
inline constexpr uint8_t RETURN = 0x1C;
inline constexpr uint8_t LCONTROL = 0x1D;
// The middle letter row, 0x1E to 0x26, continues directly after left control.
inline constexpr uint8_t A = 0x1E;
inline constexpr uint8_t S = 0x1F;
inline constexpr uint8_t D = 0x20;
inline constexpr uint8_t F = 0x21;
inline constexpr uint8_t G = 0x22;
inline constexpr uint8_t H = 0x23;
inline constexpr uint8_t J = 0x24;
inline constexpr uint8_t K = 0x25;
inline constexpr uint8_t L = 0x26;
inline constexpr uint8_t SEMICOLON = 0x27;
inline constexpr uint8_t APOSTROPHE = 0x28;
inline constexpr uint8_t GRAVE = 0x29;
inline constexpr uint8_t LSHIFT = 0x2A;
inline constexpr uint8_t BACKSLASH = 0x2B;
// The bottom letter row, 0x2C to 0x32, with the punctuation following up to 0x35.
inline constexpr uint8_t Z = 0x2C;
inline constexpr uint8_t X = 0x2D;
inline constexpr uint8_t C = 0x2E;
inline constexpr uint8_t V = 0x2F;
inline constexpr uint8_t B = 0x30;
inline constexpr uint8_t N = 0x31;
inline constexpr uint8_t M = 0x32;
inline constexpr uint8_t COMMA = 0x33;
inline constexpr uint8_t PERIOD = 0x34;
inline constexpr uint8_t SLASH = 0x35;
inline constexpr uint8_t RSHIFT = 0x36;
inline constexpr uint8_t MULTIPLY = 0x37;
inline constexpr uint8_t LALT = 0x38;
inline constexpr uint8_t SPACE = 0x39;
inline constexpr uint8_t CAPSLOCK = 0x3A;
// F1 to F10 are consecutive, so Fn is 0x3A + n: F5 is 0x3F. F11 and later do not follow this rule.
inline constexpr uint8_t F1 = 0x3B;
inline constexpr uint8_t F10 = 0x44;
inline constexpr uint8_t NUMLOCK = 0x45;
inline constexpr uint8_t SCROLLLOCK = 0x46;
// The keypad is numbered by its rows from the top, 7 8 9, 4 5 6, 1 2 3, 0, with SUBTRACT and ADD
// in between; the codes do not rise with the digits.
inline constexpr uint8_t NUMPAD7 = 0x47;
inline constexpr uint8_t NUMPAD8 = 0x48;
inline constexpr uint8_t NUMPAD9 = 0x49;
inline constexpr uint8_t SUBTRACT = 0x4A;
inline constexpr uint8_t NUMPAD4 = 0x4B;
inline constexpr uint8_t NUMPAD5 = 0x4C;
inline constexpr uint8_t NUMPAD6 = 0x4D;
inline constexpr uint8_t ADD = 0x4E;
inline constexpr uint8_t NUMPAD1 = 0x4F;
inline constexpr uint8_t NUMPAD2 = 0x50;
inline constexpr uint8_t NUMPAD3 = 0x51;
inline constexpr uint8_t NUMPAD0 = 0x52;
inline constexpr uint8_t DECIMAL = 0x53;
// The additional key of 102-key boards, next to the left shift.
inline constexpr uint8_t OEM_102 = 0x56;
inline constexpr uint8_t F11 = 0x57;
inline constexpr uint8_t F12 = 0x58;
inline constexpr uint8_t F13 = 0x64;
inline constexpr uint8_t F14 = 0x65;
inline constexpr uint8_t F15 = 0x66;
// This key and CONVERT, NOCONVERT and YEN are found on Japanese keyboards; ABNT_C1 is on Brazilian
// ones.
inline constexpr uint8_t KANA = 0x70;
inline constexpr uint8_t ABNT_C1 = 0x73;
inline constexpr uint8_t CONVERT = 0x79;
inline constexpr uint8_t NOCONVERT = 0x7B;
inline constexpr uint8_t YEN = 0x7D;
// An extended code is often its base key plus 0x80: here EQUALS 0x0D + 0x80 = 0x8D. Dropping the
// high bit would merge the two keys.
inline constexpr uint8_t NUMPADEQUALS = 0x8D;
inline constexpr uint8_t PREVTRACK = 0x90;
inline constexpr uint8_t AT = 0x91;
inline constexpr uint8_t COLON = 0x92;
inline constexpr uint8_t UNDERLINE = 0x93;
inline constexpr uint8_t NEXTTRACK = 0x99;
// RETURN 0x1C + 0x80, which keeps the keypad's Enter distinct from the main one.
inline constexpr uint8_t NUMPADENTER = 0x9C;
inline constexpr uint8_t RCONTROL = 0x9D;
inline constexpr uint8_t MUTE = 0xA0;
inline constexpr uint8_t CALCULATOR = 0xA1;
inline constexpr uint8_t PLAYPAUSE = 0xA2;
inline constexpr uint8_t MEDIASTOP = 0xA4;
inline constexpr uint8_t VOLUMEDOWN = 0xAE;
inline constexpr uint8_t VOLUMEUP = 0xB0;
inline constexpr uint8_t WEBHOME = 0xB2;
inline constexpr uint8_t NUMPADCOMMA = 0xB3;
// The keypad's slash: SLASH 0x35 + 0x80.
inline constexpr uint8_t DIVIDE = 0xB5;
inline constexpr uint8_t SYSRQ = 0xB7;
inline constexpr uint8_t RALT = 0xB8;
// NUMLOCK 0x45 + 0x80.
inline constexpr uint8_t PAUSE = 0xC5;
// The navigation block mirrors the keypad with 0x80 added: HOME is NUMPAD7 (0x47), DOWN is NUMPAD2
// (0x50), INSERT is NUMPAD0 (0x52).
inline constexpr uint8_t HOME = 0xC7;
inline constexpr uint8_t UP = 0xC8;
inline constexpr uint8_t PAGEUP = 0xC9;
inline constexpr uint8_t LEFT = 0xCB;
inline constexpr uint8_t RIGHT = 0xCD;
inline constexpr uint8_t END = 0xCF;
inline constexpr uint8_t DOWN = 0xD0;
inline constexpr uint8_t PAGEDOWN = 0xD1;
inline constexpr uint8_t INSERT = 0xD2;
// The suffix keeps the name clear of the DELETE macro in the Windows headers.
inline constexpr uint8_t DELETE_KEY = 0xD3;
inline constexpr uint8_t LWIN = 0xDB;
inline constexpr uint8_t RWIN = 0xDC;
inline constexpr uint8_t APPS = 0xDD;
inline constexpr uint8_t POWER = 0xDE;
inline constexpr uint8_t SLEEP = 0xDF;
inline constexpr uint8_t WEBSEARCH = 0xE5;
inline constexpr uint8_t WEBFAVORITES = 0xE6;
inline constexpr uint8_t WEBREFRESH = 0xE7;
inline constexpr uint8_t WEBSTOP = 0xE8;
inline constexpr uint8_t WEBFORWARD = 0xE9;
inline constexpr uint8_t WEBBACK = 0xEA;
inline constexpr uint8_t MYCOMPUTER = 0xEB;
inline constexpr uint8_t MAIL = 0xEC;
// The highest code listed; a table of 256 entries can be indexed by any of them.
inline constexpr uint8_t MEDIASELECT = 0xED;
}  // namespace dik

// The scan code of an SDL scancode; 0 for a key that has none.
uint8_t scan_from_sdl_scancode(int sdl_scancode);

}  // namespace input
