/*
 * Builds a small fixed world on the GPU once and redraws it each frame from a view matrix. The
 * constructor compiles and links two programs that share one vertex shader, uploads the cube,
 * ground and grid as separate vertex arrays, and lists the boxes, which are that one cube scaled
 * and moved. draw() then selects a program with use() and issues drawMesh() calls, whose uniforms
 * land in whichever program is in use, so that order matters. Construction, drawing and
 * destruction all need the same OpenGL context to be current.
 */
#include "scene.hpp"

#include <array>
#include <cstddef>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stdexcept>
#include <string>

namespace example {

namespace {

constexpr glm::vec3 sky{0.55F, 0.70F, 0.85F};  // the clear colour
constexpr glm::vec3 ground_color{0.36F, 0.42F, 0.33F};
constexpr glm::vec3 grid_color{0.22F, 0.26F, 0.20F};
constexpr float ground_half_size = 200.0F;  // world units
// With the spacing below, the grid reaches 50 * 2 = 100 units from the origin, half as far as the
// ground does.
constexpr int grid_half_lines = 50;         // lines each side of the origin
constexpr float grid_spacing = 2.0F;        // world units

// mat3(u_model) without an inverse transpose is enough for normals here: the models only translate
// and scale, and each mesh normal lies along an axis, so scaling changes its length but not its
// direction. A slanted normal under uneven scaling would come out wrong.
constexpr const char* vertex_source = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
uniform mat4 u_view_projection;
uniform mat4 u_model;
out vec3 v_normal;
void main() {
  v_normal = mat3(u_model) * a_normal;
  gl_Position = u_view_projection * u_model * vec4(a_position, 1.0);
}
)";

// Lambert under a sun high to the right, with sky light so no face is black.
constexpr const char* lit_source = R"(#version 330 core
in vec3 v_normal;
uniform vec3 u_color;
out vec4 o_color;
void main() {
  vec3 sun = normalize(vec3(0.45, 1.0, 0.3));
  float light = 0.35 + 0.65 * max(dot(normalize(v_normal), sun), 0.0);
  o_color = vec4(u_color * light, 1.0);
}
)";

// Reads no v_normal; GLSL lets a vertex output go unused, so vertex_source serves this shader too.
constexpr const char* flat_source = R"(#version 330 core
uniform vec3 u_color;
out vec4 o_color;
void main() { o_color = vec4(u_color, 1.0); }
)";

// The one vertex layout for all three meshes, interleaved in the buffer. upload() describes it to
// OpenGL, and its attribute numbers 0 and 1 must match the locations in vertex_source.
struct Vertex {
  glm::vec3 position;
  glm::vec3 normal;
};

// A unit cube centred on the origin: six faces of two triangles, counter-clockwise from outside.
std::array<Vertex, 36> cube() {
  std::array<Vertex, 36> out{};
  std::size_t n = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (const float side : {-0.5F, 0.5F}) {
      glm::vec3 normal{0.0F};
      normal[axis] = side * 2.0F;
      // Two axes spanning the face, ordered so that u x v points along the normal.
      glm::vec3 u{0.0F};
      glm::vec3 v{0.0F};
      u[(axis + 1) % 3] = 1.0F;
      // Flipping v with the side keeps the winding outward. For axis 1, u is z and v is x on the
      // +y face, and z cross x is +y; on the -y face v is -x, which gives -y. Without the flip,
      // three faces would be culled.
      v[(axis + 2) % 3] = side * 2.0F;
      const glm::vec3 c = normal * 0.5F;
      const glm::vec3 corners[4] = {c - 0.5F * u - 0.5F * v, c + 0.5F * u - 0.5F * v, c + 0.5F * u + 0.5F * v,
                                    c - 0.5F * u + 0.5F * v};
      // Two triangles share the diagonal from corner 0 to corner 2. Three axes, two sides and six
      // indices fill the 36 entries exactly.
      for (const int i : {0, 1, 2, 0, 2, 3}) out[n++] = {corners[i], normal};
    }
  }
  return out;
}

// Wound counter-clockwise seen from above, so with culling on the ground disappears when viewed
// from below. Its upward normal gets a light of about 0.35 + 0.65 * 0.88 = 0.92 in the lit shader.
std::array<Vertex, 6> groundQuad() {
  constexpr float h = ground_half_size;
  constexpr glm::vec3 up{0.0F, 1.0F, 0.0F};
  return {{{{-h, 0, h}, up},
           {{h, 0, h}, up},
           {{h, 0, -h}, up},
           {{-h, 0, h}, up},
           {{h, 0, -h}, up},
           {{-h, 0, -h}, up}}};
}

// Lines a hair above the ground, so the depth test keeps them in front of it.
std::vector<Vertex> gridLines() {
  std::vector<Vertex> out;
  constexpr float extent = grid_half_lines * grid_spacing;
  constexpr glm::vec3 up{0.0F, 1.0F, 0.0F};
  // Both ends are included, so there are 101 steps, each adding one line along z and one along x:
  // 404 vertices in all.
  for (int i = -grid_half_lines; i <= grid_half_lines; ++i) {
    const float at = static_cast<float>(i) * grid_spacing;
    out.push_back({{at, 0.01F, -extent}, up});
    out.push_back({{at, 0.01F, extent}, up});
    out.push_back({{-extent, 0.01F, at}, up});
    out.push_back({{extent, 0.01F, at}, up});
  }
  return out;
}

// Returns a shader the caller must delete. On failure the shader is deleted before the throw, and
// the log is cut to the length OpenGL reports, at most 1023 characters.
GLuint compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_FALSE) {
    std::string log(1024, '\0');
    GLsizei length = 0;
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), &length, log.data());
    log.resize(static_cast<std::size_t>(length));
    glDeleteShader(shader);
    throw std::runtime_error("a shader does not compile: " + log);
  }
  return shader;
}

// The vertex array must be bound first, since the attribute calls record into it both the layout
// and the buffer bound at that moment. Drawing later needs only the array.
template <class Vertices>
void upload(GLuint array, GLuint buffer, const Vertices& vertices) {
  glBindVertexArray(array);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(1);
  // GL takes the attribute's offset in the buffer as a pointer.
  const auto* normal_offset =
      reinterpret_cast<const void*>(offsetof(Vertex, normal));  // NOLINT(performance-no-int-to-ptr)
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), normal_offset);
}

}  // namespace

Scene::Program Scene::link(const char* fragment_source) {
  const GLuint vertex = compile(GL_VERTEX_SHADER, vertex_source);
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragment_source);
  Program p;
  p.id = glCreateProgram();
  glAttachShader(p.id, vertex);
  glAttachShader(p.id, fragment);
  glLinkProgram(p.id);
  // Deleting an attached shader only marks it: OpenGL frees it once the program goes, so the
  // program's id is the only one left to keep.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (ok == GL_FALSE) {
    glDeleteProgram(p.id);
    throw std::runtime_error("the shaders do not link");
  }
  p.view_projection = glGetUniformLocation(p.id, "u_view_projection");
  p.model = glGetUniformLocation(p.id, "u_model");
  p.color = glGetUniformLocation(p.id, "u_color");
  return p;
}

// Index 0 is the cube, 1 the ground and 2 the grid, in both arrays_ and buffers_; draw() relies on
// these positions.
Scene::Scene() : lit_(link(lit_source)), flat_(link(flat_source)) {
  glGenBuffers(3, buffers_);
  glGenVertexArrays(3, arrays_);
  upload(arrays_[0], buffers_[0], cube());
  upload(arrays_[1], buffers_[1], groundQuad());
  const std::vector<Vertex> grid = gridLines();
  upload(arrays_[2], buffers_[2], grid);
  grid_vertices_ = static_cast<GLsizei>(grid.size());

  // A large box straight ahead of the start, then a field of boxes beyond it,
  // leaving the column behind the first one clear.
  boxes_.push_back({{0.0F, 1.5F, 0.0F}, {3.0F, 3.0F, 3.0F}, {0.80F, 0.35F, 0.25F}});
  constexpr glm::vec3 palette[] = {
      {0.85F, 0.75F, 0.30F}, {0.30F, 0.55F, 0.80F}, {0.75F, 0.40F, 0.65F}, {0.35F, 0.70F, 0.45F}};
  for (int row = 1; row <= 6; ++row) {
    for (int column = -3; column <= 3; ++column) {
      if (column == 0) continue;
      // Heights run from 1 to 4. Row 1, column -3 gives 1 + 7 % 4 = 4, centred at y = 2 so that
      // the box stands on the ground, at x = -24 and z = -8. Adding 3 to the column keeps the
      // operands of % from going negative, which matters for the palette index.
      const float height = 1.0F + static_cast<float>((row * 7 + (column + 3) * 3) % 4);
      const auto x = static_cast<float>(column * 8);
      const auto z = static_cast<float>(-row * 8);
      boxes_.push_back({{x, height / 2, z}, {2.0F, height, 2.0F}, palette[(row + column + 3) % 4]});
    }
  }
}

Scene::~Scene() {
  glDeleteVertexArrays(3, arrays_);
  glDeleteBuffers(3, buffers_);
  glDeleteProgram(lit_.id);
  glDeleteProgram(flat_.id);
}

void Scene::use(const Program& program, const glm::mat4& view_projection) {
  glUseProgram(program.id);
  glUniformMatrix4fv(program.view_projection, 1, GL_FALSE, glm::value_ptr(view_projection));
}

// Expects use() to have been called with the same program, because glUniform writes to the program
// in use, not to the one passed here.
void Scene::drawMesh(const Program& program, GLuint array, GLenum primitive, GLsizei count,
                     const glm::mat4& model, const glm::vec3& color) {
  glUniformMatrix4fv(program.model, 1, GL_FALSE, glm::value_ptr(model));
  glUniform3fv(program.color, 1, glm::value_ptr(color));
  glBindVertexArray(array);
  glDrawArrays(primitive, 0, count);
}

void Scene::draw(const glm::mat4& view, FramebufferSize size, const RenderMode& mode) const {
  glViewport(0, 0, size.width, size.height);
  glClearColor(sky.r, sky.g, sky.b, 1.0F);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (size.width <= 0 || size.height <= 0) return;  // minimised
  glEnable(GL_DEPTH_TEST);
  // Computed after the size check, since a height of zero would divide by zero, and in floating
  // point: 1280 by 720 gives 1.78, where integers would give 1.
  const float aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
  const glm::mat4 view_projection =
      glm::perspective(glm::radians(static_cast<float>(mode.fov)), aspect, 0.1F, 500.0F) * view;
  const glm::mat4 identity{1.0F};

  // Wireframe shows the far sides too.
  glPolygonMode(GL_FRONT_AND_BACK, mode.wireframe ? GL_LINE : GL_FILL);
  if (mode.wireframe) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
  }
  const Program& solids = mode.lit ? lit_ : flat_;
  use(solids, view_projection);
  drawMesh(solids, arrays_[1], GL_TRIANGLES, 6, identity, ground_color);
  for (const Box& box : boxes_) {
    const glm::mat4 model = glm::scale(glm::translate(identity, box.center), box.size);
    drawMesh(solids, arrays_[0], GL_TRIANGLES, 36, model, box.color);
  }
  // The polygon mode is context state and would otherwise turn triangles drawn after the scene
  // into outlines as well.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  // The grid uses the flat program in either mode, so its colour stays the same when lighting is
  // switched.
  use(flat_, view_projection);
  drawMesh(flat_, arrays_[2], GL_LINES, grid_vertices_, identity, grid_color);
}

}  // namespace example
