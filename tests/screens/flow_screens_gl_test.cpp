// The screens around play drawn through the 2D renderer over the sample data: the intro movie's
// picture against the movie decoded on its own, the credits at two times, the quit picture, and
// the generic popup's layout. The frames are written as PNG files beside the test output.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/text_interf.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "media/video_reader.h"
#include "screens/credits_interface.h"
#include "screens/generic_popup_interface.h"
#include "screens/intro_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "tests/support/program_run.h"

namespace {

// Every picture of a movie as RGB rows, top first, with its time in ms.
struct DecodedFrame {
  int64_t ms = 0;
  std::vector<uint8_t> rgb;
};

std::vector<DecodedFrame> decode_all(const std::filesystem::path& path, int& width, int& height) {
  std::vector<DecodedFrame> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(fmt, nullptr);
  const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (si >= 0) {
    AVStream* st = fmt->streams[si];
    const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    avcodec_open2(ctx, dec, nullptr);
    width = ctx->width;
    height = ctx->height;
    SwsContext* sws = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) == 0) {
        sws =
            sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                 frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        DecodedFrame d;
        d.ms = av_rescale_q(frame->best_effort_timestamp, st->time_base, AVRational{1, 1000});
        d.rgb.resize(size_t(frame->width) * size_t(frame->height) * 3);
        uint8_t* planes[1] = {d.rgb.data()};
        const int strides[1] = {frame->width * 3};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        out.push_back(std::move(d));
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == si) {
        avcodec_send_packet(ctx, pkt);
        drain();
      }
      av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }
  avformat_close_input(&fmt);
  return out;
}

// Mean difference per channel between the screen's rectangle (x, y, w x h) and the movie picture
// scaled onto it, sampled on a grid away from the picture's edges.
double mean_difference(const PngImage& screen, int x, int y, int w, int h, const DecodedFrame& f, int fw,
                       int fh) {
  double sum = 0;
  int n = 0;
  for (int sy = y + 8; sy < y + h - 8; sy += 7) {
    for (int sx = x + 8; sx < x + w - 8; sx += 7) {
      const int mx = (sx - x) * fw / w, my = (sy - y) * fh / h;
      const uint8_t* m = &f.rgb[(size_t(my) * fw + mx) * 3];
      const uint32_t p = screen.at(sx, sy);
      sum += std::abs(int((p >> 16) & 0xFF) - m[0]) + std::abs(int((p >> 8) & 0xFF) - m[1]) +
             std::abs(int(p & 0xFF) - m[2]);
      n += 3;
    }
  }
  return n ? sum / n : 1e9;
}

class FlowScreensGl : public ProgramRun {};

// The logo movie (16:9) is letterboxed with black bars above and below; the intro movie (4:3)
// fills the screen, and its picture is the decoded movie frame of its time scaled up.
TEST_F(FlowScreensGl, IntroMoviesAreDrawnFromTheReadersFrames) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::intro));
  ASSERT_TRUE(frames_until(
      [] { return intro_interface.step == 1 && intro_interface.last_answer == VideoReader::NEW_PICTURE; },
      200));
  // The frame just presented holds the picture (the movie is pulled by the real clock).
  const PngImage logo = front();
  save_test_frame("intro_logo_movie", logo);
  // 320 x 180 at 1024 x 768: 1024 x 576 from y 96.
  EXPECT_EQ(lit(logo, 0, 0, 1023, 95), 0) << "the bar above is black";
  EXPECT_EQ(lit(logo, 0, 672, 1023, 767), 0) << "the bar below is black";
  EXPECT_GT(lit(logo, 0, 100, 1023, 667), 1024 * 560 * 9 / 10) << "the picture fills the middle";

  // A key skips the logo and the still picture.
  key(SDL_SCANCODE_SPACE, SDLK_SPACE);
  ASSERT_TRUE(frames_until(
      [] { return intro_interface.step == 3 && intro_interface.last_answer == VideoReader::NEW_PICTURE; },
      200));
  const uint32_t shown_ms = video_player.video_time;
  const PngImage movie = front();
  save_test_frame("intro_movie", movie);
  int fw = 0, fh = 0;
  const std::vector<DecodedFrame> decoded = decode_all(dir / "MOVIE" / "INTRO.WMV", fw, fh);
  ASSERT_EQ(fw, 320);
  ASSERT_EQ(fh, 240);
  ASSERT_GE(decoded.size(), 40u);
  // The best match among the decoded frames, which must be the one of the shown time or beside it.
  double best = 1e9;
  int64_t best_ms = -1;
  for (const DecodedFrame& f : decoded) {
    const double d = mean_difference(movie, 0, 0, 1024, 768, f, fw, fh);
    if (d < best) best = d, best_ms = f.ms;
  }
  EXPECT_LT(best, 8.0) << "the screen shows a movie frame";
  EXPECT_LE(std::llabs(best_ms - int64_t(shown_ms)), 140)
      << "shown " << shown_ms << " ms, best match at " << best_ms << " ms";
  // Another key ends the intro: boot, then the main menu.
  key(SDL_SCANCODE_SPACE, SDLK_SPACE);
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 20));
  EXPECT_TRUE(captured_boxes().empty());
}

// Without the logo movie the still picture fades in over two seconds, after one warning naming the
// missing file.
TEST_F(FlowScreensGl, TheStillPictureFadesInWhenTheLogoMovieIsMissing) {
  std::filesystem::remove(dir / "MOVIE" / "VORTELL.WMV");
  ASSERT_NO_FATAL_FAILURE(start(AppState::intro));
  ASSERT_TRUE(frames_until([] { return intro_interface.step == 2; }, 20));
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("MOVIE\\VORTELL.WMV"), std::string::npos)
      << captured_boxes()[0].text;
  frames(20);
  const PngImage half = front();
  frames(60);
  const PngImage full = front();
  save_test_frame("intro_still_picture", full);
  ASSERT_EQ(intro_interface.step, 2);
  // The picture stands at (256, 320), 512 x 128; outside it the screen is black.
  EXPECT_EQ(lit(full, 0, 0, 1023, 300), 0);
  EXPECT_GT(lit(full, 256, 320, 767, 447), 512 * 128 / 4);
  auto brightness = [](const PngImage& p) {
    long sum = 0;
    for (int y = 320; y < 448; ++y)
      for (int x = 256; x < 768; ++x) sum += (p.at(x, y) >> 8) & 0xFF;
    return sum;
  };
  EXPECT_LT(brightness(half) * 10, brightness(full) * 8) << "still fading in";
}

// The credits three seconds in (the first background, the first picture on its way up) and fifteen
// seconds in (the second background fading in over the first, later pictures); then Esc fades out
// to the main menu.
TEST_F(FlowScreensGl, CreditsScrollOverCrossFadingBackgrounds) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  sys.set_state(AppState::credits);
  frame();
  ASSERT_EQ(sys.current_state, AppState::credits);
  ASSERT_TRUE(credits_interface.active);
  frames(3000 / FRAME_MS);
  const PngImage early = front();
  save_test_frame("credits_3s", early);
  EXPECT_EQ(credits_interface.phase, 1);
  // The first picture has come up 60 px a second from the bottom edge.
  const Image2D& t1 = credits_interface.pictures[0];
  EXPECT_NEAR(t1.y1, 768 - 60 * 3 + 60 * 0.25, 30);
  EXPECT_EQ(t1.x1, (1024 - 512) / 2);
  EXPECT_GT(lit(early, 300, 620, 720, 700), 1000) << "the first picture's words";
  frames(12000 / FRAME_MS);
  const PngImage later = front();
  save_test_frame("credits_15s", later);
  EXPECT_EQ(credits_interface.phase, 1);
  EXPECT_GT(credits_interface.background.alpha, 0.0f) << "the second background fades in";
  EXPECT_LT(credits_interface.background.alpha, 1.0f);
  int differing = 0;
  for (size_t i = 0; i < early.pixels.size(); i += 13) differing += early.pixels[i] != later.pixels[i];
  EXPECT_GT(differing, int(early.pixels.size() / 13 / 4));

  escape();
  EXPECT_EQ(credits_interface.phase >= 4, true);
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 60));
  EXPECT_FALSE(credits_interface.active);
  for (Texture* t : credits_interface.textures) EXPECT_EQ(t, nullptr);
}

// The quit screen's leaving picture with its line, then black, then the end of the run.
TEST_F(FlowScreensGl, QuitScreenShowsItsPictureThenEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  frames(3);
  quit_interface.open(1);
  ASSERT_TRUE(frames_until([] { return quit_interface.phase >= 1; }, 30));
  frame();
  const PngImage shown = front();
  save_test_frame("quit_screen_leaving", shown);
  // The picture from y 128 to 639; black above and below it but for the line of text. The default
  // gamma ramp takes the darkest shades (the hills' silhouette) to black.
  EXPECT_EQ(lit(shown, 0, 0, 1023, 120), 0);
  EXPECT_GT(lit(shown, 0, 140, 1023, 620), 1024 * 480 * 6 / 10);
  EXPECT_GT(lit(shown, 500, 650, 1000, 690), 200) << "the farewell line";
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 120));
  EXPECT_FALSE(quit_interface.is_active());
  EXPECT_EQ(lit(front(), 0, 0, 1023, 767), 0) << "the last frame is black";
}

// The popup's layout rules: the standard width, the least width for its buttons, the fixed button
// columns, the height of an empty popup.
TEST_F(FlowScreensGl, GenericPopupLayout) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  GenericPopupInterface& p = generic_popup_interface;
  p.load_images();
  struct Case {
    int mask;
    const char* text;
    int width;
    int first_button_x;
  } cases[] = {
      {1, "Go on?", 456, 426},
      {3, "Go on?", 457, 331},
      {7, "Go on?", 646, 237},
      {0, "", 456, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    p.set_text(c.text, nullptr);
    p.set_buttons(c.mask);
    p.set_size(GenericPopupInterface::STANDARD_WIDTH, -1);
    const int drawn = p.draw_frame(1, -1, -1);
    EXPECT_EQ(drawn, GenericPopupInterface::buttons_in(c.mask));
    EXPECT_EQ(p.last_width, c.width);
    EXPECT_EQ(p.last_x, (1024 - c.width) / 2);
    if (c.first_button_x >= 0) {
      EXPECT_EQ(p.ok_button.x1, c.first_button_x);
    }
    if (c.mask == 0) {
      EXPECT_EQ(p.last_height, 96) << "the least height";
    }
    screen_2d.clear_layers();
  }
  // The standard question with two buttons, drawn.
  p.set_text("The game since the last save will be lost.\nDo you really want to go on?", nullptr);
  p.set_buttons(3);
  p.draw();
  frame();
  const PngImage popup = front();
  save_test_frame("generic_popup", popup);
  EXPECT_GT(
      lit(popup, p.last_x + 10, p.last_y + 10, p.last_x + p.last_width - 10, p.last_y + p.last_height - 10),
      (p.last_width - 20) * (p.last_height - 20) * 9 / 10);
  p.unload_images();
}

}  // namespace

namespace {

class SaveMenuGl : public ProgramRun {
 protected:
  static bool at_rest() { return save_menu_interface.is_active() && save_menu_interface.slide == 1; }
  void press(int x, int y) { ASSERT_NO_FATAL_FAILURE(click_at(x, y)); }
  // Types a lower-case name through the keyboard.
  void type_name(const char* text) {
    for (const char* p = text; *p; ++p) {
      if (*p == ' ')
        key(SDL_SCANCODE_SPACE, SDLK_SPACE);
      else
        key(SDL_Scancode(SDL_SCANCODE_A + (*p - 'a')), SDL_Keycode(*p));
    }
  }
};

// Three games saved through the menu's own New, Enter; a damaged file beside them is left out. The
// list is newest first; the selected save shows its date, time, scenario and preview.
TEST_F(SaveMenuGl, ThreeSavesListedNewestFirstWithDetails) {
  std::filesystem::create_directories(dir / "SAVE");
  write_file(dir / "SAVE" / "zera0042.SAV", "not a saved game");
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  ASSERT_TRUE(frames_until([] { return main_menu_interface.shown != 0; }, 30));
  save_menu_interface.load_mode = 0;
  save_menu_interface.open(0, 0);
  ASSERT_TRUE(frames_until(at_rest, 200));
  EXPECT_EQ(save_menu_interface.saved_games(), 0) << "the damaged file is not listed";
  for (const char* name : {"first camp", "second camp", "third camp"}) {
    SCOPED_TRACE(name);
    frames(15);
    ASSERT_GT(save_menu_interface.text_buttons[SaveMenuInterface::NEW].alpha, 0.9f);
    press(337, 727);
    ASSERT_EQ(save_menu_interface.step, SaveMenuInterface::NAMING);
    frames(15);
    type_name(name);
    EXPECT_STREQ(save_menu_interface.name, name);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_EQ(save_menu_interface.step, SaveMenuInterface::BROWSING);
  }
  ASSERT_EQ(save_menu_interface.saved_games(), 3);
  EXPECT_EQ(save_menu_interface.page, 1);
  EXPECT_STREQ(save_menu_interface.slots[0].caption, "third camp");
  EXPECT_STREQ(save_menu_interface.slots[1].caption, "second camp");
  EXPECT_STREQ(save_menu_interface.slots[2].caption, "first camp");
  EXPECT_STREQ(save_menu_interface.slots[3].caption, "");
  ASSERT_EQ(save_menu_interface.page_picker.item_count(), 1);
  EXPECT_EQ(save_menu_interface.page_picker.item_name(1), "Page 1 of 1");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::filesystem::exists(dir / "SAVE" / ("zera000" + std::to_string(i) + ".SAV")));
    EXPECT_TRUE(std::filesystem::exists(dir / "SAVE" / ("zera000" + std::to_string(i) + ".BMP")));
  }
  frames(15);
  escape();
  ASSERT_TRUE(frames_until([] { return !save_menu_interface.is_active(); }, 200));

  // The main menu's Load lists them.
  ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));
  ASSERT_TRUE(frames_until(menu_ready, 900));
  press(330, 224 + 76 + 36);
  ASSERT_TRUE(frames_until(at_rest, 600));
  EXPECT_EQ(save_menu_interface.load_mode, 1);
  EXPECT_STREQ(save_menu_interface.slots[0].caption, "third camp");
  frames(15);
  press(348, 318);
  EXPECT_EQ(save_menu_interface.selected, 1);
  frames(15);
  const PngImage shown = front();
  save_test_frame("save_menu_three_saves", shown);
  EXPECT_GT(lit(shown, 610, 260, 910, 480), 300 * 220 / 2) << "the preview picture";
  EXPECT_GT(lit(shown, 612, 560, 912, 700), 500) << "the details";
  EXPECT_GT(save_menu_interface.text_buttons[SaveMenuInterface::LOAD].alpha, 0.9f);
  // Escape drops the selection, then leaves.
  escape();
  EXPECT_EQ(save_menu_interface.selected, 0);
  frames(15);
  escape();
  ASSERT_TRUE(frames_until([] { return !save_menu_interface.is_active(); }, 200));
}

}  // namespace
