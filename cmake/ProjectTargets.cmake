# Small helpers so every target is declared the same way.

# Where the shipped executables land (set by the win32 / win64 presets).
set(DIST_DIR "" CACHE PATH "Folder that receives the shipped executables")

# tp_ship(target): copy a Windows program to DIST_DIR after every build.
function(tp_ship target)
  if(DIST_DIR)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${DIST_DIR}/
      VERBATIM)
  endif()
endfunction()

# tp_command_test(name LABEL unit|e2e [TIMEOUT s] COMMAND ... [PROPERTIES ...])
# A CTest test that runs a command rather than a GoogleTest program.
function(tp_command_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "COMMAND;PROPERTIES" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  if(T_TIMEOUT)
    list(APPEND T_PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES})
endfunction()

# tp_test(name LABEL unit|integration|e2e SOURCES ... LIBS ... [PROPERTIES ...])
# A GoogleTest executable whose cases become CTest tests carrying the label.
function(tp_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock_main Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES})
endfunction()
