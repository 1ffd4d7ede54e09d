// tovra_input_checks: GoogleTest's main runs the module's ten checks, in order.
#include "checks.hpp"

namespace {
// Registration has to happen before GoogleTest's main runs the tests.
const bool registered = (tovra_input::test::registerChecks(tovra_input::test::checks), true);
}  // namespace
