// A harness test program with one passing and one deliberately failing test, for checking the
// exit-status check; built once more with a static object whose destructor aborts, whose crash
// must show in the program's exit status.
#include <gtest/gtest.h>

#include <cstdlib>

#include "failing_test.h"

namespace {

#ifdef PROBE_ABORTS_IN_A_DESTRUCTOR
struct AbortsAtExit {
  ~AbortsAtExit() { std::abort(); }
} aborts_at_exit;
#endif

TEST(ExitStatusProbe, Passes) { SUCCEED(); }
FAILING_PLAIN_TEST_FOR_EXIT_STATUS(ExitStatusProbe)

}  // namespace
