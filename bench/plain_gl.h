// Plain OpenGL for the baselines of the drawing benchmarks: a context of its own (the render device
// keeps a cache of its context's state), a linked program, and a colour target with depth and
// stencil like the device's back buffer.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <cstdio>

struct PlainGl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint colour = 0, depth = 0, fbo = 0;

  // Opens a hidden window with an OpenGL 4.5 compatibility context and makes it current.
  bool open() {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    window = SDL_CreateWindow("plain", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    context = SDL_GL_CreateContext(window);
    if (!context) return false;
    make_current();
    return true;
  }

  void make_current() const { SDL_GL_MakeCurrent(window, context); }

  // A width x height RGBA8 target with a depth-stencil buffer, bound with its viewport.
  void bind_target(GLsizei width, GLsizei height) {
    glCreateTextures(GL_TEXTURE_2D, 1, &colour);
    glTextureStorage2D(colour, 1, GL_RGBA8, width, height);
    glCreateRenderbuffers(1, &depth);
    glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, width, height);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
    glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
  }

  // The target bound, depth tested and back faces culled as the device does (it culls what runs
  // counter-clockwise on its screen, whose rows run top down), cleared to black, with `program` in use.
  void begin_device_state(GLsizei width, GLsizei height, GLuint program) {
    bind_target(width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glClearColor(0, 0, 0, 1);
    glUseProgram(program);
  }

  // The program of two shaders; 0 (with the log printed) when it does not link.
  static GLuint link(const char* vertex, const char* fragment) {
    const GLuint program = glCreateProgram();
    for (const auto& [kind, source] :
         {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
      const GLuint s = glCreateShader(kind);
      glShaderSource(s, 1, &source, nullptr);
      glCompileShader(s);
      glAttachShader(program, s);
      glDeleteShader(s);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    fprintf(stderr, "plain program: %s\n", log);
    glDeleteProgram(program);
    return 0;
  }
};
