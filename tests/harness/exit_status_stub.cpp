// Stands in for a test program to check the exit-status check: it prints the failure line of
// the test it is asked to run, then ends with STUB_STATUS, or by a signal with STUB_SIGNAL.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* test = "";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_filter=", 15) == 0) test = argv[i] + 15;
  std::printf("[  FAILED  ] %s (0 ms)\n", test);
  std::fflush(stdout);
#ifdef STUB_SIGNAL
  kill(getpid(), STUB_SIGNAL);
#endif
  return STUB_STATUS;
}
