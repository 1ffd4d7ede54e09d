// A registry with deliberately failing checks, run as its own process to show
// that a failed check is reported by name and the checks after it still run.
#include <cstdio>

#include "checks.hpp"

namespace {

void passes() { ASSERT_TRUE(1 + 1 == 2); }

void failsTruth() {
  ASSERT_TRUE(sizeof(short) == 1);
  std::puts("unreachable: the check went on after its first failure");
}

void failsTolerance() {
  const double dir = -1.0;
  ASSERT_PRED_FORMAT3(tovra_input::test::nearAbs, dir, 1.0, 1e-10);
  std::puts("unreachable: the check went on after its first failure");
}

const tovra_input::test::Check registry[] = {
    {"Harness: passes before", &passes},
    {"Harness: fails a truth assertion", &failsTruth},
    {"Harness: fails a tolerance assertion", &failsTolerance},
    {"Harness: passes after", &passes},
};

const bool registered = (tovra_input::test::registerChecks(registry), true);

}  // namespace
