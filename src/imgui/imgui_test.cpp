// The claims flow with a real Dear ImGui context and no window: each input
// reaches ImGui as its 1.86 backends hand it over (io.MousePos,
// io.MouseDown, io.KeysDown, AddInputCharacter) and the core as events;
// after ImGui::NewFrame the claims decide that same frame's presses.
#include <tovra_input/imgui.hpp>

#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

namespace tovra_input {
namespace {

// A panel at the top left with a text field; the view is everything else.
class Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0F / 60;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    pointer(600, 400);
    frame();  // the panel exists from here: ImGui finds the hovered window from the last frame's
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // The window layer's inputs, to both sides.
  void pointer(double x, double y) {
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    input.handleEvent(InputEvent::mouseMove({x, y, x - x_, y - y_}));
    x_ = x;
    y_ = y;
  }
  void button(MouseButton b, bool down) {
    ImGui::GetIO().MouseDown[static_cast<int>(b)] = down;
    const MouseButtonData d{x_, y_, b, KeyMods::none};
    input.handleEvent(down ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d));
  }
  void key(Key k, bool down) {
    ImGui::GetIO().KeysDown[static_cast<int>(k)] = down;
    const KeyEventData d{0, k, KeyMods::none};
    input.handleEvent(down ? InputEvent::keyPress(d) : InputEvent::keyRelease(d));
  }
  void type(char c) {
    key(Key(c - 'a' + 'A'), true);
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    input.handleEvent(InputEvent::charInput(static_cast<char32_t>(c)));
    key(Key(c - 'a' + 'A'), false);
  }

  // Ends the frame whose inputs came since the last: ImGui works out what it
  // wants, the core takes the claims, then the panel is drawn.
  void frame() {
    claims_before_new_frame = imguiClaims(ImGui::GetIO());
    ImGui::NewFrame();
    applyImGuiClaims(input);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("panel");
    ImGui::InputText("name", text.data(), text.size());
    field_min = ImGui::GetItemRectMin();
    field_max = ImGui::GetItemRectMax();
    ImGui::End();
    ImGui::Render();
    input.endFrame();
  }
  // The centre of the text field.
  void pointerOnField() { pointer((field_min.x + field_max.x) / 2, (field_min.y + field_max.y) / 2); }

  InputState input;
  std::array<char, 64> text{};
  UiClaims claims_before_new_frame;  // what the flags said before NewFrame: the last frame's
  ImVec2 field_min;
  ImVec2 field_max;

 private:
  double x_ = 0;
  double y_ = 0;
};

// Each of ImGui's wants becomes its own claim, alone and together.
TEST_F(Ui, EachWantBecomesItsOwnClaim) {
  // The context's own IO, not a copy: copying one copies its empty vectors,
  // which ImGui does with a null pointer.
  ImGuiIO& io = ImGui::GetIO();
  for (unsigned bits = 0; bits < 8; ++bits) {
    SCOPED_TRACE(bits);
    io.WantCaptureMouse = (bits & 1U) != 0;
    io.WantCaptureKeyboard = (bits & 2U) != 0;
    io.WantTextInput = (bits & 4U) != 0;
    const UiClaims want{.mouse = (bits & 1U) != 0, .keyboard = (bits & 2U) != 0, .text = (bits & 4U) != 0};
    EXPECT_EQ(imguiClaims(io), want);
  }
}

TEST_F(Ui, APressOverThePanelIsTheUisInTheFrameItComes) {
  pointer(150, 120);
  button(MouseButton::right, true);
  const InputState before = input;
  ASSERT_TRUE(before.camera_orbit);  // as handleEvent took it, before the claims
  frame();
  EXPECT_FALSE(claims_before_new_frame.mouse);  // read before NewFrame, the flag was the last frame's
  // The frame's state, as the application read it before endFrame: kept in ui_events.
  EXPECT_FALSE(input.camera_orbit);
  EXPECT_EQ(input.ui_buttons, 2U);
  pointer(600, 400);  // dragged off the panel: still the UI's
  frame();
  EXPECT_FALSE(input.camera_orbit);
  button(MouseButton::right, false);
  frame();
  EXPECT_EQ(input.ui_buttons, 0U);
  EXPECT_FALSE(input.mouse.right_pressed);
}

TEST_F(Ui, ADragFromTheViewKeepsTurningAcrossThePanel) {
  button(MouseButton::right, true);
  frame();
  EXPECT_TRUE(input.camera_orbit);
  double turned = 0;
  for (double x = 500; x >= 100; x -= 100) {
    pointer(x, 120);
    ImGui::NewFrame();  // as frame() does, to read the frame's movement before endFrame
    applyImGuiClaims(input);
    EXPECT_TRUE(input.camera_orbit) << x;
    turned += input.mouse.dx;
    ImGui::Render();
    input.endFrame();
  }
  EXPECT_EQ(turned, -500);
  button(MouseButton::right, false);
  ImGui::NewFrame();
  applyImGuiClaims(input);
  EXPECT_FALSE(input.camera_orbit);  // the release over the panel reached the application
  ImGui::Render();
}

TEST_F(Ui, TypingWasdIntoTheFieldMovesNothingAndReachesTheField) {
  pointerOnField();
  button(MouseButton::left, true);
  frame();
  button(MouseButton::left, false);
  frame();
  for (const char c : std::string("wasd")) type(c);
  ImGui::NewFrame();
  applyImGuiClaims(input);
  EXPECT_TRUE(ImGui::GetIO().WantTextInput);
  EXPECT_EQ(input.cameraMoveDir(), (std::array<double, 3>{0, 0, 0}));
  EXPECT_TRUE(input.keys_just_pressed.empty());
  EXPECT_TRUE(input.events.empty());
  ImGui::Begin("panel");
  ImGui::InputText("name", text.data(), text.size());
  ImGui::End();
  ImGui::Render();
  EXPECT_STREQ(text.data(), "wasd");
}

TEST_F(Ui, WHeldInTheViewStaysHeldOverThePanelUntilItsRelease) {
  key(Key::w, true);
  frame();
  EXPECT_TRUE(input.camera_move_forward);
  pointer(150, 120);
  frame();
  EXPECT_TRUE(ImGui::GetIO().WantCaptureMouse);
  EXPECT_TRUE(input.camera_move_forward);
  key(Key::w, false);
  ImGui::NewFrame();
  applyImGuiClaims(input);
  EXPECT_FALSE(input.camera_move_forward);
  EXPECT_TRUE(input.keys_just_released.contains(Key::w));
  ImGui::Render();
}

}  // namespace
}  // namespace tovra_input
