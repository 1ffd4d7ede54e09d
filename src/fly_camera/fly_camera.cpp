#include <tovra_input/fly_camera.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/ext/matrix_transform.hpp>
#include <stdexcept>
#include <string>

namespace tovra_input {

namespace {

constexpr double pi = std::numbers::pi;

struct Basis {
  glm::dvec3 right;
  glm::dvec3 up;
  glm::dvec3 forward;
};

Basis basis(double yaw, double pitch) noexcept {
  const double sy = std::sin(yaw);
  const double cy = std::cos(yaw);
  const double sp = std::sin(pitch);
  const double cp = std::cos(pitch);
  const glm::dvec3 forward{sy * cp, sp, -cy * cp};
  const glm::dvec3 right{cy, 0.0, sy};
  // right x forward as glm::cross has it, but here: an inline function's copy
  // may come from the including project's objects, compiled otherwise.
  const glm::dvec3 up{right.y * forward.z - forward.y * right.z, right.z * forward.x - forward.z * right.x,
                      right.x * forward.y - forward.x * right.y};
  return {right, up, forward};
}

// Into (-pi, pi]. remainder() is exact, so the same angle always wraps the same way.
double wrapAngle(double a) noexcept {
  const double r = std::remainder(a, 2.0 * pi);
  return r <= -pi ? r + 2.0 * pi : r;
}

// The core's bit test, not std::isfinite, which -ffast-math folds to true.
bool allFinite(const glm::dvec3& v) noexcept { return isFinite(v.x) && isFinite(v.y) && isFinite(v.z); }

// Also false for NaN.
bool finiteAtLeast(double v, double low) noexcept { return isFinite(v) && v >= low; }
bool finiteAbove(double v, double low) noexcept { return isFinite(v) && v > low; }

bool allFinite(const AnalogInput& a) noexcept {
  return isFinite(a.move.right) && isFinite(a.move.up) && isFinite(a.move.forward) && isFinite(a.look.yaw) &&
         isFinite(a.look.pitch);
}

// A finite analog value brought into -1 .. 1.
double unit(double v) noexcept { return std::clamp(v, -1.0, 1.0); }

double lengthSquared(const std::array<double, 3>& v) noexcept {
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// The keys' direction plus the analog movement, shortened to length 1 when
// longer: full speed at most, whatever combines.
std::array<double, 3> combined(const std::array<double, 3>& keys, const AnalogMove& analog) noexcept {
  std::array<double, 3> dir{keys[0] + unit(analog.right), keys[1] + unit(analog.up),
                            keys[2] + unit(analog.forward)};
  // Each component is within -2 .. 2, so the square cannot overflow.
  const double length_squared = lengthSquared(dir);
  if (length_squared > 1.0) {
    const double length = std::sqrt(length_squared);
    dir = {dir[0] / length, dir[1] / length, dir[2] / length};
    // The rounded quotient may lie an ulp outside the unit sphere: step back
    // onto it, so full deflection on a diagonal is never faster than straight.
    for (int k = 0; k < 4 && lengthSquared(dir) > 1.0; ++k) {
      dir = {std::nextafter(dir[0], 0.0), std::nextafter(dir[1], 0.0), std::nextafter(dir[2], 0.0)};
    }
  }
  return dir;
}

const FlyCameraSettings& checked(const FlyCameraSettings& s) {
  if (const std::string_view reason = s.invalidReason(); !reason.empty()) {
    throw std::invalid_argument("FlyCamera: settings." + std::string(reason));
  }
  return s;
}

double checked(double angle, const char* name) {
  if (!isFinite(angle)) throw std::invalid_argument(std::string("FlyCamera: ") + name + " is not finite");
  return angle;
}

glm::dvec3 checked(const glm::dvec3& position) {
  if (!allFinite(position)) throw std::invalid_argument("FlyCamera: position is not finite");
  return position;
}

}  // namespace

std::string_view FlyCameraSettings::invalidReason() const noexcept {
  if (!finiteAbove(min_speed_factor, 0.0)) return "min_speed_factor must be finite and above 0";
  if (!finiteAtLeast(max_speed_factor, min_speed_factor)) {
    return "max_speed_factor must be finite and at least min_speed_factor";
  }
  if (!finiteAtLeast(speed_factor, min_speed_factor) || speed_factor > max_speed_factor) {
    return "speed_factor must lie between min_speed_factor and max_speed_factor";
  }
  if (!finiteAbove(wheel_factor, 0.0)) return "wheel_factor must be finite and above 0";
  if (!finiteAtLeast(mouse_sensitivity, 0.0)) return "mouse_sensitivity must be finite and 0 or more";
  // At the vertical, forward and up coincide and yaw loses its meaning.
  if (!finiteAtLeast(pitch_limit, 0.0) || pitch_limit >= pi / 2) {
    return "pitch_limit must be 0 or more and below pi/2";
  }
  if (!finiteAbove(max_step, 0.0)) return "max_step must be finite and above 0";
  if (!finiteAtLeast(analog_yaw_rate, 0.0)) return "analog_yaw_rate must be finite and 0 or more";
  if (!finiteAtLeast(analog_pitch_rate, 0.0)) return "analog_pitch_rate must be finite and 0 or more";
  return {};
}

FlyCamera::FlyCamera(glm::dvec3 position, double yaw, double pitch, const FlyCameraSettings& settings)
    : settings_(checked(settings)),
      start_position_(checked(position)),
      start_yaw_(wrapAngle(checked(yaw, "yaw"))),
      start_pitch_(std::clamp(checked(pitch, "pitch"), -settings.pitch_limit, settings.pitch_limit)),
      position_(start_position_),
      yaw_(start_yaw_),
      pitch_(start_pitch_),
      speed_factor_(settings.speed_factor) {}

bool FlyCamera::setSettings(const FlyCameraSettings& settings) noexcept {
  if (!settings.invalidReason().empty()) return false;
  settings_ = settings;
  start_pitch_ = std::clamp(start_pitch_, -settings.pitch_limit, settings.pitch_limit);
  pitch_ = std::clamp(pitch_, -settings.pitch_limit, settings.pitch_limit);
  speed_factor_ = std::clamp(speed_factor_, settings.min_speed_factor, settings.max_speed_factor);
  return true;
}

bool FlyCamera::update(const InputState& input, double dt, const AnalogInput& analog) noexcept {
  const MouseState& mouse = input.mouse;
  if (!finiteAtLeast(dt, 0.0) || !finiteAtLeast(input.camera_speed, 0.0)) return false;
  if (!isFinite(mouse.dx) || !isFinite(mouse.dy) || !isFinite(mouse.scroll_y)) return false;
  if (!allFinite(analog)) return false;

  if (input.reset_camera) {
    position_ = start_position_;
    yaw_ = start_yaw_;
    pitch_ = start_pitch_;
    speed_factor_ = settings_.speed_factor;
    return true;
  }

  double factor = speed_factor_;
  if (mouse.scroll_y != 0.0) {
    // pow may reach 0 or infinity for a huge scroll; the clamp brings both back.
    factor = std::clamp(factor * std::pow(settings_.wheel_factor, mouse.scroll_y), settings_.min_speed_factor,
                        settings_.max_speed_factor);
  }

  double new_yaw = yaw_;
  double new_pitch = pitch_;
  if (input.camera_orbit || settings_.cursor_captured) {
    // Window y grows downwards: moving the mouse up is a negative dy.
    const double turn = mouse.dx * settings_.mouse_sensitivity;
    const double tilt = (settings_.invert_y ? mouse.dy : -mouse.dy) * settings_.mouse_sensitivity;
    if (!isFinite(turn) || !isFinite(tilt)) return false;
    new_yaw = wrapAngle(new_yaw + turn);
    new_pitch = std::clamp(new_pitch + tilt, -settings_.pitch_limit, settings_.pitch_limit);
  }

  const double step = std::min(dt, settings_.max_step);
  const AnalogLook& look = analog.look;
  // Skipped when zero, so a frame without analog input computes what it did before.
  if (look.yaw != 0.0 || look.pitch != 0.0) {
    // A rate, unlike a pixel: the same deflection turns twice as far in a frame twice as long.
    const double turn = unit(look.yaw) * settings_.analog_yaw_rate * step;
    const double pitch_sign = settings_.analog_invert_y ? -1.0 : 1.0;
    const double tilt = unit(look.pitch) * pitch_sign * settings_.analog_pitch_rate * step;
    if (!isFinite(turn) || !isFinite(tilt)) return false;
    new_yaw = wrapAngle(new_yaw + turn);
    new_pitch = std::clamp(new_pitch + tilt, -settings_.pitch_limit, settings_.pitch_limit);
  }

  glm::dvec3 new_position = position_;
  auto dir = input.cameraMoveDir();
  const AnalogMove& move = analog.move;
  // Likewise: the keys' unit direction is used as it is when no analog movement joins it.
  if (move.right != 0.0 || move.up != 0.0 || move.forward != 0.0) dir = combined(dir, move);
  if (dir[0] != 0.0 || dir[1] != 0.0 || dir[2] != 0.0) {
    const Basis axes = basis(new_yaw, new_pitch);
    const double distance = input.camera_speed * factor * step;
    // By component rather than through glm's operators, for the reason given in basis().
    for (int k = 0; k < 3; ++k) {
      new_position[k] += (axes.right[k] * dir[0] + axes.up[k] * dir[1] + axes.forward[k] * dir[2]) * distance;
    }
    if (!allFinite(new_position)) return false;
  }

  position_ = new_position;
  yaw_ = new_yaw;
  pitch_ = new_pitch;
  speed_factor_ = factor;
  return true;
}

glm::dvec3 FlyCamera::forward() const noexcept { return basis(yaw_, pitch_).forward; }
glm::dvec3 FlyCamera::right() const noexcept { return basis(yaw_, pitch_).right; }
glm::dvec3 FlyCamera::up() const noexcept { return basis(yaw_, pitch_).up; }

glm::mat4 FlyCamera::viewMatrix() const noexcept {
  // Turn at the origin, then translate: lookAt(position, position + forward)
  // would lose the direction once the position dwarfs a unit step.
  const glm::dmat4 turn = glm::lookAt(glm::dvec3{0.0}, forward(), glm::dvec3{0.0, 1.0, 0.0});
  const glm::mat4 view(turn * glm::translate(glm::dmat4{1.0}, -position_));
  return view;
}

}  // namespace tovra_input
