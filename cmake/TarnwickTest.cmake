# SPDX-License-Identifier: GPL-3.0-or-later
# tarnwick_add_test(NAME name SOURCES a.cpp ... LIBS lib ...)
# One Qt Test executable, registered with ctest. Every test runs on the offscreen platform with a
# fixed locale so that results do not depend on the machine or the user running them.
function(tarnwick_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=en_US.UTF-8;LC_ALL=en_US.UTF-8;LANGUAGE=en_US;TZ=UTC")
endfunction()
