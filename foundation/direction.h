// Direction codes of a screen-space step (y grows downward), clockwise from up:
// 0 up, 1 up-right, 2 right, 3 down-right, 4 down, 5 down-left, 6 left, 7 up-left;
// direction16 adds 8 up slightly right, 9 right slightly up, 10 right slightly down,
// 11 down slightly right, 12 down slightly left, 13 left slightly down, 14 left slightly up,
// 15 up slightly left.
#pragma once

int direction8(int x1, int y1, int x2, int y2);
int direction16(int x1, int y1, int x2, int y2);
