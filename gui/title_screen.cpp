/*
 * Keeps one caption as a start time, a length and two fade lengths, and works out its alphas from
 * the game clock at every draw instead of stepping them. Drawing changes nothing; the shown flag
 * is set by starting a caption and dropped by the logic update or by a clear.
 */
#include "gui/title_screen.h"

#include <cstring>

#include "engine3d/colour.h"
#include "foundation/frame_clock.h"
#include "game/display_mode.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

TitleScreen title_screen;

void TitleScreen::clear() {
  *this = TitleScreen{};
}

void TitleScreen::show(uint32_t start, const char* caption, uint32_t total, uint32_t fade_in_ms,
                       uint32_t fade_out_ms) {
  shown = 1;
  start_time = start;
  total_time = total;
  fade_in = fade_in_ms;
  fade_out = fade_out_ms;
  // A null caption becomes an empty text, which still shows the black screen but changes how it
  // fades in.
  size_t n = caption ? std::strlen(caption) : 0;
  if (n > TEXT_MAX) n = TEXT_MAX;
  if (n) std::memcpy(text, caption, n);
  text[n] = '\0';
}

TitleScreen::Alphas TitleScreen::alphas(uint32_t now) const {
  // Unsigned 32-bit arithmetic throughout, as the clock wraps; a fade of 0 ms is an empty phase.
  const uint32_t since = now - start_time;
  const uint32_t until_end = total_time - since;  // meaningful while since <= total_time
  int a = 255;
  if (since > total_time) {
    a = 0;
  } else if (since < fade_in) {
    // With a 500 ms fade, 250 ms in gives 250 * 255 / 500 = 127. The product is widened to 64 bits
    // because it could overflow 32.
    a = int(uint64_t(since) * 255 / fade_in);
  } else if (until_end < fade_out) {
    a = int(uint64_t(until_end) * 255 / fade_out);
  }
  const bool fading_in = since < fade_in && since <= total_time;
  // With a caption the black is opaque from the start and only the text fades in; without one the
  // black itself fades in. Both fade out together.
  const int black = fading_in && text[0] ? 255 : a;
  return {a, black};
}

void TitleScreen::draw() {
  if (!shown) return;
  const Alphas a = alphas(frame_clock.game_ms);
  screen_2d.draw_quad(0, 0, int16_t(display_mode.width - 1), int16_t(display_mode.height - 1), 1,
                      Colour(0, 0, 0, a.black), nullptr, Renderer2D::BLEND_NORMAL, 1, 1, 0);
  draw_text(a.text);
}

void TitleScreen::update() {
  if (shown && start_time + total_time < frame_clock.game_ms) shown = 0;
}

int TitleScreen::skip_requested() const {
  return shown && mouse.event_key == KEY_ENTER ? 1 : 0;
}

void TitleScreen::draw_text(int text_alpha) const {
  Font2D& font = font_verdana_12_bold;
  const int width = font.text_width(text, -1, 0, 0, TEXT_SCALE);
  const int height = font.text_height(1, 2, TEXT_SCALE);
  font.draw_text((display_mode.width - width) / 2, (display_mode.height - height) / 2, 1, text,
                 Colour(255, 255, 255, text_alpha), -1, 0, 1, 2, 1, TEXT_SCALE, TEXT_SCALE);
}
