/*
 * Reads a window's pixels back from the X server over the X11 connection SDL already holds, and
 * leaves the output vector empty whenever it answers false.
 */
#include "tests/support/x_window_pixels.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool x_window_pixels(SDL_Window* window, int width, int height, std::vector<uint32_t>& pixels) {
  pixels.clear();
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (!window || width <= 0 || height <= 0 || !SDL_GetWindowWMInfo(window, &info) ||
      info.subsystem != SDL_SYSWM_X11)
    return false;
  ::Display* display = info.info.x11.display;
  // Waits until the server has handled the requests queued so far, so that the image includes
  // their drawing.
  XSync(display, False);
  XImage* image =
      XGetImage(display, info.info.x11.window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return false;
  pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[size_t(y) * size_t(width) + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return true;
}
