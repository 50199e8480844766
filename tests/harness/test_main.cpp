// The `main` of every test program that links the harness: its exit status is the tests' result,
// whatever the code under test left to run at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// A test that ends the process before the tests finish has not passed.
int tests_result = 1;

// Runs after every other exit handler and every static destructor: the game's window-close
// callback, run when freeglut tears down a window at exit, calls exit(0) and would otherwise
// turn a failed run into a passed one, while a destructor that crashes must still end the
// program with that crash. _Exit skips buffered output, so it is flushed first
// (gtest_discover_tests reads the list of tests through a pipe).
void end_with_tests_result() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(tests_result);
}

// Exit handlers and static destructors run in the reverse order of their registration, and
// this object is constructed before every other static of the program (the lowest priority
// number comes first), so the handler it registers runs last.
struct EndWithTestsResult {
  EndWithTestsResult() { std::atexit(end_with_tests_result); }
};
__attribute__((init_priority(101))) EndWithTestsResult end_with_tests_result_at_exit;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tests_result = RUN_ALL_TESTS();
  return tests_result;
}
