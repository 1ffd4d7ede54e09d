// What the example draws: a ground with a grid and a field of boxes, lit or
// flat, filled or as wireframe, seen through a view matrix.
#pragma once

#include <epoxy/gl.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "window.hpp"

namespace example {

struct RenderMode {
  bool wireframe = false;  // surfaces as outlines (F1)
  bool lit = true;         // the lit pipeline; false: flat colours (F2)
  double fov = 60.0;       // vertical field of view, degrees (Z and X)

  friend constexpr bool operator==(const RenderMode&, const RenderMode&) noexcept = default;
};

class Scene {
 public:
  // Needs a current OpenGL 3.3 core context. Throws std::runtime_error with
  // the compiler's log when a shader does not build.
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  Scene(Scene&&) = delete;
  Scene& operator=(Scene&&) = delete;

  // Clears and draws the whole frame into the current framebuffer.
  void draw(const glm::mat4& view, FramebufferSize size, const RenderMode& mode) const;

 private:
  struct Box {
    glm::vec3 center;  // world units
    glm::vec3 size;    // edge lengths, world units
    glm::vec3 color;   // linear RGB, 0..1
  };
  struct Program {
    GLuint id = 0;
    GLint view_projection = -1;  // uniform locations
    GLint model = -1;
    GLint color = -1;
  };

  static Program link(const char* fragment_source);
  static void use(const Program& program, const glm::mat4& view_projection);
  static void drawMesh(const Program& program, GLuint array, GLenum primitive, GLsizei count,
                       const glm::mat4& model, const glm::vec3& color);

  Program lit_;
  Program flat_;
  GLuint buffers_[3]{};  // cube, ground, grid vertices
  GLuint arrays_[3]{};   // their vertex arrays
  GLsizei grid_vertices_ = 0;
  std::vector<Box> boxes_;
};

}  // namespace example
