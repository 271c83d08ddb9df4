# SPDX-License-Identifier: GPL-3.0-or-later
# tarnwick_add_test(NAME name SOURCES a.cpp ... LIBS lib ...)
# One Qt Test executable, registered with ctest. Every test runs on the offscreen platform with a
# fixed locale so that results do not depend on the machine or the user running them.
#
# In a sanitizer build the sanitizers' settings go into the same environment, so the programs a
# test starts (tarnwick-cli, tarnwick) run with them too: the first fault or a leak at exit ends
# the process with a non-zero status, and the time limit allows for the slower code. Freed memory
# waits in a quarantine of 64 MB rather than 256 MB, so that a test bounding a child's peak memory
# measures what the program holds, not what the sanitizer keeps back. cmake/lsan.supp names the
# third-party leaks the leak check leaves out, each with its reason.
set(TARNWICK_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen;LANG=en_US.UTF-8;LC_ALL=en_US.UTF-8;LANGUAGE=en_US;TZ=UTC")
set(TARNWICK_TEST_TIMEOUT 300)
if(TARNWICK_SANITIZE)
  list(APPEND TARNWICK_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:quarantine_size_mb=64"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
  set(TARNWICK_TEST_TIMEOUT 900)
endif()

function(tarnwick_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${TARNWICK_TEST_TIMEOUT}
    ENVIRONMENT "${TARNWICK_TEST_ENVIRONMENT}")
endfunction()
