/*
 * Keeps the chosen backend and the last error text for the whole process, opens the Direct3D
 * object of that backend and gives result codes their names. A new choice affects later
 * gpu_create_direct3d calls, not objects already made.
 */
#include "platform/gpu/gpu.h"

#include <utility>

#include "platform/gpu/gpu_gl.h"
#include "platform/gpu/gpu_recording.h"

static GpuBackend selected_backend = GpuBackend::opengl;
static std::string last_error_text;

// The reference is to the live string, so the next gpu_set_last_error changes what the caller
// sees; copy the text to keep it.
const std::string& gpu_last_error() {
  return last_error_text;
}

void gpu_set_last_error(std::string text) {
  last_error_text = std::move(text);
}

void gpu_select_backend(GpuBackend backend) {
  selected_backend = backend;
}

GpuBackend gpu_selected_backend() {
  return selected_backend;
}

GpuDirect3D* gpu_create_direct3d() {
  switch (selected_backend) {
    case GpuBackend::recording:
      return gpu_create_recording_direct3d();
    case GpuBackend::opengl:
      return gpu_create_gl_direct3d();
  }
  // Reached only by a value that is none of the enumerators. A new backend needs its own case
  // above, or it ends here as null.
  return nullptr;
}

const char* gpu_error_name(GpuResult result) {
  switch (result) {
    case D3D_OK:
      return "D3D_OK";
    case E_FAIL:
      return "E_FAIL";
    case E_OUTOFMEMORY:
      return "E_OUTOFMEMORY";
    case D3DERR_WRONGTEXTUREFORMAT:
      return "D3DERR_WRONGTEXTUREFORMAT";
    case D3DERR_UNSUPPORTEDCOLOROPERATION:
      return "D3DERR_UNSUPPORTEDCOLOROPERATION";
    case D3DERR_CONFLICTINGRENDERSTATE:
      return "D3DERR_CONFLICTINGRENDERSTATE";
    case D3DERR_DRIVERINTERNALERROR:
      return "D3DERR_DRIVERINTERNALERROR";
    case D3DERR_OUTOFVIDEOMEMORY:
      return "D3DERR_OUTOFVIDEOMEMORY";
    case D3DERR_NOTFOUND:
      return "D3DERR_NOTFOUND";
    case D3DERR_MOREDATA:
      return "D3DERR_MOREDATA";
    case D3DERR_DEVICELOST:
      return "D3DERR_DEVICELOST";
    case D3DERR_DEVICENOTRESET:
      return "D3DERR_DEVICENOTRESET";
    case D3DERR_NOTAVAILABLE:
      return "D3DERR_NOTAVAILABLE";
    case D3DERR_INVALIDDEVICE:
      return "D3DERR_INVALIDDEVICE";
    case D3DERR_INVALIDCALL:
      return "D3DERR_INVALIDCALL";
    default:
      return nullptr;
  }
}
