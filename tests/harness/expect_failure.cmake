# Runs one deliberately failing (disabled) test of a test program and passes only when the
# program reports the failure: exit status exactly 1 and that test listed as failed. A crash,
# a missing display or an exit status of 0 all count as a broken program.
# Usage: cmake -DPROGRAM=<path> -DTEST=<Suite.DISABLED_Name> -P expect_failure.cmake
if(NOT PROGRAM OR NOT TEST)
  message(FATAL_ERROR "PROGRAM and TEST must be given")
endif()
execute_process(COMMAND "${PROGRAM}" --gtest_also_run_disabled_tests "--gtest_filter=${TEST}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
string(FIND "${output}" "[  FAILED  ] ${TEST}" failed_line)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "${PROGRAM} ended with '${status}' after a failing test; expected exit status 1")
endif()
if(failed_line EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} did not report ${TEST} as failed")
endif()
message("${PROGRAM} reported the failing test ${TEST} and exited with 1, as it should")
