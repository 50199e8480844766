// A test that always fails, kept disabled: the exit-status check of each test program runs it
// alone and expects the program to say so in its exit status (see expect_failure.cmake).
#pragma once

#include <gtest/gtest.h>

// Defines Fixture.DISABLED_FailsOnPurpose with the program's own fixture, so the set-up it
// runs (a game window, say) is part of what the check sees at exit.
#define FAILING_TEST_FOR_EXIT_STATUS(Fixture) \
  TEST_F(Fixture, DISABLED_FailsOnPurpose) { ADD_FAILURE() << "This test fails on purpose."; }

// The same for a program whose tests use no fixture.
#define FAILING_PLAIN_TEST_FOR_EXIT_STATUS(Suite) \
  TEST(Suite, DISABLED_FailsOnPurpose) { ADD_FAILURE() << "This test fails on purpose."; }
