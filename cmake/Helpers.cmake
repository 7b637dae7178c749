include(GoogleTest)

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
  # One ctest test per GoogleTest case, so that `ctest -R Suite.Case` runs one
  # and a failure names its case. The list is read when ctest runs, not at build
  # time, so a sanitizer build does not run each executable while it links.
  gtest_discover_tests(${name} EXTRA_ARGS --gtest_brief=1 NO_PRETTY_VALUES NO_PRETTY_TYPES DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120 TEST_LIST ${name}_TESTS PROPERTIES LABELS native TIMEOUT 300)
  if(T_LABELS)
    # More than one label does not pass through gtest_discover_tests' PROPERTIES
    # (its lists are flattened); this file, read by ctest after the discovered
    # list, gives each case of this executable all of them.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file} "foreach(t IN LISTS ${name}_TESTS)\n"
                              "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"native;${T_LABELS}\")\n"
                              "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()
