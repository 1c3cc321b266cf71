// The engine system object: the window class of the engine and base of the application object.
// For now it holds only the 65536-byte buffer that resource packs opened in shared mode read into.
#pragma once

#include <cstdint>

class EngineSystem {
 public:
  static constexpr uint32_t SHARED_BUFFER_SIZE = 65536;

  EngineSystem();
  ~EngineSystem();
  EngineSystem(const EngineSystem&) = delete;
  EngineSystem& operator=(const EngineSystem&) = delete;

  // The shared buffer of the engine system object that exists (the application object `sys`),
  // or null when none is constructed.
  static uint8_t* get_shared_buffer();

  uint8_t fast_present = 0;
  uint8_t* shared_buffer = nullptr;

 private:
  static EngineSystem* instance;
};
