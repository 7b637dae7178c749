# sv_add_native_test(NAME SOURCES... LIBS... [LABELS...])
# A GoogleTest executable of the portable core, run natively by ctest. Tests
# that exercise threads carry the label "threads" so that the TSan build runs them.
function(sv_add_native_test name)
  if(SV_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE SV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "native;${T_LABELS}" TIMEOUT 300)
endfunction()
