// How the platform stand-ins report failure. Every stand-in under platform/ keeps to this; the
// code above them relies on it.
//
// 1. A call that can fail answers a failure value, as its header says: false, null, -1,
//    os::INVALID_FILE, a failed GpuResult (gpu, d3dx) or a status code (ShaderLinker::FAILED).
//    It never throws.
//
// 2. A stand-in never reports a failure by itself: no message box, no exit, nothing written to
//    standard error or standard output. What a failure means to the program (a fatal error, a
//    warning, a fallback) is decided by the caller in foundation/ and above, which tells the
//    player through the error reporter (foundation/error_reporter.h). The message boxes of
//    os_dialog and the fatal exit are that reporter's own output, not failures of a stand-in.
//
// 3. Where there is a reason to tell, the stand-in keeps it as one line of text that names what
//    failed (the file, library, symbol or object) and why:
//        "TEXTURE\a.dds: mip count 9 exceeds the 8 levels of a 128 x 128 image"
//    It is read with last_error():
//      - for a call on an object, that object's last_error() (DynLib, ShaderLinker, os::Path,
//        wmf::WmWriter, jpeg::Compressor);
//      - for a free call, the stand-in's own function: win::last_error (window), d3dx_last_error
//        (texture files and loaders), shaderlink_last_error (fragment files, ShaderLinker::load),
//        wmf::last_error (video profiles), gpu_last_error (a missing OpenGL context, a program
//        the driver refused, with its log); file calls keep the system's own words, read with
//        os::last_file_error (os_file).
//    The text describes the last failure; read it right after a call failed; a call that
//    succeeds may leave an older text in place. The calls whose failure has no more to say than
//    its value (the input backends, the hardware cursor) keep no text.
//
//    The one exception to rule 2 is a developer's switch: GPU_DEBUG=1 in the environment makes
//    the OpenGL backend print the driver's debug messages.
//
// 4. All of this is main-thread state, like the rest of the platform layer.
#pragma once
