# One way to add a GoogleTest program, so that every folder's tests run alike: the executable,
# GoogleTest and GoogleMock, discovery of its tests, the environment they run in, and labels
# that `ctest -L` selects by.
#
#   gx_add_test_program(<target>
#     SOURCES <file>...            the test sources
#     LABELS <label>...            the folder's label (instrument, applib, ...) and any other group
#     [LIBRARIES <library>...]     what the tests link besides GoogleTest
#     [OWN_MAIN]                   the sources hold main(); otherwise GoogleTest's main is linked
#     [AUTOMOC]
#     [TEST_PREFIX <prefix>]       put before each discovered test's name
#     [TIMEOUT <seconds>]          for each test
#     [THREADED <filter>...])      the tests that run threads of their own, as GoogleTest filter
#                                  patterns (`Suite.*`, `Suite.Name*`, `*` for the whole program)
#
# The threaded tests carry the label `threads` as well: scripts/test runs them under
# ThreadSanitizer with `ctest -L threads`. They are named by suite, so a test added to such a
# suite is covered without further ado; the custom target `threaded_tests` builds every program
# that has them.
#
# Tests run with GX_TEST_ENV in their environment (the offscreen Qt platform).
#
# The labels are set by a script that ctest reads after the discovered tests:
# gtest_discover_tests passes its PROPERTIES through several list expansions, which split a
# list of labels into separate arguments.

function(gx_add_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN;AUTOMOC" "TEST_PREFIX;TIMEOUT"
                        "SOURCES;LABELS;LIBRARIES;THREADED")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gx_add_test_program(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES OR NOT arg_LABELS)
    message(FATAL_ERROR "gx_add_test_program(${target}): SOURCES and LABELS are required")
  endif()
  if("threads" IN_LIST arg_LABELS)
    message(FATAL_ERROR "gx_add_test_program(${target}): name the threaded tests with THREADED")
  endif()

  add_executable(${target} ${arg_SOURCES})
  if(arg_OWN_MAIN)
    set(gtest GTest::gtest)
  else()
    set(gtest GTest::gtest_main)
  endif()
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} ${gtest} GTest::gmock)
  if(arg_AUTOMOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()

  set(discovery DISCOVERY_TIMEOUT 60)
  if(arg_TEST_PREFIX)
    list(APPEND discovery TEST_PREFIX ${arg_TEST_PREFIX})
  endif()
  set(properties ENVIRONMENT "${GX_TEST_ENV}")
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()

  set(threaded_labels ${arg_LABELS} threads)
  if(NOT arg_THREADED)
    _gx_discover_labelled(${target} "" "${arg_LABELS}" ${discovery} PROPERTIES ${properties})
  else()
    set_property(GLOBAL APPEND PROPERTY GX_THREADED_TEST_PROGRAMS ${target})
    list(JOIN arg_THREADED ":" threaded)
    if(threaded STREQUAL "*")
      _gx_discover_labelled(${target} "" "${threaded_labels}" ${discovery} PROPERTIES ${properties})
    else()
      _gx_discover_labelled(${target} "${threaded}" "${threaded_labels}" ${discovery} PROPERTIES ${properties})
      _gx_discover_labelled(${target} "-${threaded}" "${arg_LABELS}" ${discovery} PROPERTIES ${properties})
    endif()
  endif()
endfunction()

# Discovers the tests of <target> that <filter> selects (all when empty) and labels them.
function(_gx_discover_labelled target filter labels)
  get_property(count TARGET ${target} PROPERTY GX_DISCOVERY_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY GX_DISCOVERY_COUNT ${count})

  set(list_var ${target}_TESTS_${count})
  if(filter)
    gtest_discover_tests(${target} TEST_FILTER "${filter}" TEST_LIST ${list_var} ${ARGN})
  else()
    gtest_discover_tests(${target} TEST_LIST ${list_var} ${ARGN})
  endif()

  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels_${count}.cmake")
  file(WRITE "${script}"
       "if(${list_var})\n"
       "  set_tests_properties(\${${list_var}} PROPERTIES LABELS \"${labels}\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# The programs that hold threaded tests, to be built on their own (the ThreadSanitizer build).
# Called once, after every folder has added its tests.
function(gx_add_threaded_tests_target)
  get_property(programs GLOBAL PROPERTY GX_THREADED_TEST_PROGRAMS)
  add_custom_target(threaded_tests)
  if(programs)
    add_dependencies(threaded_tests ${programs})
  endif()
endfunction()
