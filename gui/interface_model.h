// A 3D actor shown among the 2D pictures of a screen, placed on a layer with
// Renderer2D::draw_object. The holder owns the actor together with its model and animation
// definitions.
#pragma once

#include <cstdint>

class Actor;

class InterfaceModel {
 public:
  // Material settings that draw the model with the 2D layers: blended, without depth.
  static constexpr uint32_t PRESET = 3;
  static constexpr uint32_t STAGE_MODE = 0x10022;  // colour and alpha both from the texture
  static constexpr int32_t PASS = 2;

  InterfaceModel() = default;
  ~InterfaceModel();
  InterfaceModel(const InterfaceModel&) = delete;
  InterfaceModel& operator=(const InterfaceModel&) = delete;

  // Takes ownership of the actor (a held one is freed first) and makes its plane's first
  // material drawable in the 2D layers.
  void attach(Actor* held);
  // Deletes the actor, its model definition and its animation definition; empty afterwards.
  void free();
  // Builds an actor from "MODEL\<model>" and, when an animation name is given, "ANIM\<animation>".
  void load(const char* model, const char* animation);
  // Starts an action on the actor with its own animation definition; nothing when empty.
  void set_action(const char* action_id, uint32_t start_ms, int loop, int blend, float blend_ms);

  Actor* actor = nullptr;

 private:
  void prepare_material();
};
