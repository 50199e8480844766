// The `main` of every test program that links the harness: its exit status is the tests' result,
// whatever the code under test left to run at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// A test that ends the process before the tests finish has not passed.
int tests_result = 1;

// Registered before any test runs, so it runs after every other exit handler: the game's
// window-close callback, run when freeglut tears down a window at exit, calls exit(0) and
// would otherwise turn a failed run into a passed one. _Exit skips buffered output, so it is
// flushed first (gtest_discover_tests reads the list of tests through a pipe).
void end_with_tests_result() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(tests_result);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::atexit(end_with_tests_result);
  tests_result = RUN_ALL_TESTS();
  return tests_result;
}
