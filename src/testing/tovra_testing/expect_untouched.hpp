// For the glue tests: a refused event must leave the state as it was built.
#pragma once

#include <gtest/gtest.h>

#include <tovra_input/input.hpp>

namespace tovra_input {

// Nothing held, pressed or released, no modifiers, nothing queued or dropped.
inline void expectUntouched(const InputState& s) {
  EXPECT_TRUE(s.keys_pressed.empty());
  EXPECT_TRUE(s.keys_just_pressed.empty());
  EXPECT_TRUE(s.keys_just_released.empty());
  EXPECT_FALSE(s.mouse.left_pressed || s.mouse.right_pressed || s.mouse.middle_pressed);
  EXPECT_EQ(s.mods, KeyMods::none);
  EXPECT_TRUE(s.events.empty());
  EXPECT_EQ(s.dropped_events, 0U);
}

}  // namespace tovra_input
