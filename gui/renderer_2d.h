// The 2D screen renderer (global `screen_2d`): ten layers of flat primitives collected during a
// frame and drawn in one go over the 3D picture, layer 10 first and layer 1 last. It is an
// orthographic camera with its own scene; layer n is sector n, whose mesh is one plane of the
// 24-byte vertex format. Drawing calls answer 1 when the primitive was added, 0 when not (no
// texture, unknown picture, full layer); nothing is reported.
//
// During the display pass (the frame gate holds) the layers are described to the gate, and a flush
// asked for in the middle of the pass keeps its layers aside until the gate knows whether the frame
// is drawn. Drawing leaves out what cannot change the picture: primitives hidden under opaque ones
// drawn after them, and the parts of quads over fully transparent texels.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/colour.h"

class BmpRes;
class Plane;
class Scene;
class SceneActor;
class Texture;

// Scales an inclusive rectangle by fx, fy about its own frame; the width and height are rounded once.
void scale_rect(int x1, int y1, int x2, int y2, float fx, float fy, int& out_x1, int& out_y1, int& out_x2,
                int& out_y2);

class Renderer2D : public Camera {
 public:
  static constexpr int LAYERS = 10;
  static constexpr int32_t MAX_VERTICES = 4096;
  static constexpr int32_t MAX_TRIANGLES = 5461;
  static constexpr uint32_t BLEND_NORMAL = 3;    // alpha blending
  static constexpr uint32_t BLEND_ADDITIVE = 4;  // source alpha onto the destination unchanged

  Renderer2D() = default;
  ~Renderer2D();

  int init();
  int deinit();
  int on_init() { return 1; }
  int on_deinit() { return 1; }
  int can_render();
  // Draws the layers and empties them. While the frame gate holds, the layers are described to it
  // and kept aside; they are drawn when the gate lets the frame through (layers holding 3D objects
  // open the gate and are drawn at once).
  int render();
  int clear_layers();
  // Adds the layers to the frame gate's description: every primitive with its material and its
  // textures' content versions, and the camera's view.
  void describe_layers();

  int draw_point(int16_t x, int16_t y, int layer, Colour colour);
  int draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int layer, Colour colour1, Colour colour2);
  int draw_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int layer,
                    Colour colour1, Colour colour2, Colour colour3);
  int draw_quad(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int layer, Colour colour, Texture* texture,
                uint32_t blend, int16_t code1, int16_t code2, int16_t code3, int16_t sx1 = -1,
                int16_t sy1 = -1, int16_t sx2 = -1, int16_t sy2 = -1, int16_t turns = 0);
  int draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int layer, Colour colour, int16_t thickness,
                 Texture* texture, int16_t code1, int16_t code2, int16_t code3, int16_t sx1 = -1,
                 int16_t sy1 = -1, int16_t sx2 = -1, int16_t sy2 = -1, int16_t turns = 0);
  int draw_texture(int16_t x, int16_t y, int layer, Texture* texture, Colour colour, int16_t code1,
                   int16_t code2, int16_t code3, int16_t sx1 = -1, int16_t sy1 = -1, int16_t sx2 = -1,
                   int16_t sy2 = -1, int16_t turns = 0, int16_t right = -1, int16_t bottom = -1);
  int draw_bitmap(int16_t x, int16_t y, int layer, const char* name, const BmpRes* res, Colour colour,
                  uint32_t blend, int16_t code1, int16_t code2, int16_t code3, int16_t sx1 = -1,
                  int16_t sy1 = -1, int16_t sx2 = -1, int16_t sy2 = -1, int16_t turns = 0, int16_t right = -1,
                  int16_t bottom = -1);
  int draw_bitmap_ex(int16_t x, int16_t y, int layer, const char* name, const BmpRes* res, Colour colour,
                     int16_t code1, int16_t code2, int16_t code3, int16_t sx1, int16_t sy1, int16_t sx2,
                     int16_t sy2, int16_t turns, int16_t right, int16_t bottom, int reference_width,
                     int reference_height);
  // Places a 3D actor in the layer for this frame: uniform scale, the angles, at pixel (x, y) and the
  // middle depth of the layer. It is drawn with its own materials and leaves the layer at the next
  // flush. Answers 0 without an actor, its frame or the layer.
  int draw_object(int16_t x, int16_t y, int layer, SceneActor* actor, float heading, float pitch, float roll,
                  float scale);

  static int scale_rect_to_screen(int x1, int y1, int x2, int y2, float& fx, float& fy, int& out_x1,
                                  int& out_y1, int& out_x2, int& out_y2, int reference_width = 640,
                                  int reference_height = 480);
  static int scale_rect_centred(int x1, int y1, int x2, int y2, float& fx, float& fy, int& out_x1,
                                int& out_y1, int& out_x2, int& out_y2);
  static int scale_triangle_to_screen(int x1, int y1, int x2, int y2, int x3, int y3, float& fx, float& fy,
                                      int& out_x1, int& out_y1, int& out_x2, int& out_y2, int& out_x3,
                                      int& out_y3);

  // The plane of layer 1..10, null outside that range or before init.
  Plane* layer_plane(int layer) const;

  Scene* layer_scene = nullptr;
  // Whether drawing leaves out what cannot change the picture (tests compare both ways), and the
  // pixels of quads the last draw left out.
  bool cull_hidden = true;
  int64_t pixels_left_out = 0;

 private:
  // Ten empty layers in `target`, as init builds them.
  void fill_layer_scene(Scene& target);
  // Culls, then draws the current scene.
  void draw_scene();
  // Draws (run) or drops a scene of layers kept aside, and keeps it for reuse.
  static void run_kept_scene(void* owner, uintptr_t scene, bool run);

  // Room for the primitive in the layer's plane and the index of its material; -1 when full.
  int32_t begin_primitive(Plane& plane, int32_t vertices, int32_t triangles, Texture* texture, uint32_t blend,
                          uint32_t stage_mode, uint32_t filter);

  std::vector<Scene*> spare_scenes_;
};

extern Renderer2D screen_2d;
