# Shared build rules: warnings, sanitizers, and one library per source folder.

# clang counts sign changes under -Wconversion; gcc does not. The WSQ maths mixes signed and
# unsigned on purpose, so sign changes stay unwarned in both.
set(QUORSTEL_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)

if(QUORSTEL_SANITIZE OR QUORSTEL_FUZZ)
  set(QUORSTEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${QUORSTEL_SANITIZER_FLAGS})
  add_link_options(${QUORSTEL_SANITIZER_FLAGS})
endif()
if(QUORSTEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(QUORSTEL_FUZZ)
  # Every library is instrumented for coverage; only fuzz targets get the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # The usual switch for fuzz-only limits (smaller largest pictures; see codec/size_limits.h).
  add_compile_definitions(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
endif()

# quorstel_library(<target> [RECURSE] [EXCLUDE <sub-folders...>] DEPS <libs...>): a library of
# every .cpp in the calling folder (RECURSE: and its sub-folders, for a library whose families sit
# in sub-folders, but for the EXCLUDE ones, which are libraries of their own).
# A folder without sources yet gives an interface target so that dependants still link.
function(quorstel_library target)
  cmake_parse_arguments(ARG "RECURSE" "" "EXCLUDE;DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(excluded IN LISTS ARG_EXCLUDE)
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  file(GLOB resources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  if(sources)
    add_library(${target} STATIC ${sources} ${resources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_compile_options(${target} PRIVATE ${QUORSTEL_WARNINGS})
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# quorstel_tests(<target> [RECURSE] DEPS <libs...>): one GoogleTest program of every .cpp in the
# calling folder (RECURSE: and its sub-folders). A file added or removed is picked up at the next
# build (CONFIGURE_DEPENDS).
function(quorstel_tests target)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock)
  # Every decode by another library runs in a decoding process the build makes.
  foreach(decoder quorstel-decoder quorstel-toolkit-decoder)
    if(TARGET ${decoder})
      add_dependencies(${target} ${decoder})
    endif()
  endforeach()
  # A folder whose tests need a Qt application object brings its own main.cpp.
  if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  # Line tables only: sanitizer reports keep file and line, and a test file compiles about a
  # third faster than with full debug information (CI may have two cores for two builds).
  target_compile_options(${target} PRIVATE ${QUORSTEL_WARNINGS} -g1)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 600
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORSTEL_TESTDATA=${QUORSTEL_TESTDATA_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# quorstel_small_screen_tests(<target> <filter>): the tests the GoogleTest filter names, once more
# on an offscreen screen of 640 x 480; a test that skips itself there fails.
function(quorstel_small_screen_tests target filter)
  if(NOT TARGET ${target})
    return()
  endif()
  add_test(NAME ${target}.on_640x480 COMMAND ${target} --gtest_filter=${filter})
  set_tests_properties(${target}.on_640x480 PROPERTIES
    TIMEOUT 600
    FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/data/screens/640x480.json;QUORSTEL_TESTDATA=${QUORSTEL_TESTDATA_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# quorstel_window_manager_tests(<target> <filter> <size>... [LABEL <label>]): the tests the
# GoogleTest filter names, once more for each screen size (such as 640x480) on a virtual X display
# where twm frames the windows with title bars and borders (tests/with_window_manager.sh), as the
# test <target>.<label>_on_<size> (the label "framed" unless given); a test that skips itself there
# fails.
function(quorstel_window_manager_tests target filter)
  cmake_parse_arguments(ARG "" "LABEL" "" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL framed)
  endif()
  if(NOT TARGET ${target})
    return()
  endif()
  find_program(XVFB_RUN xvfb-run)
  find_program(TWM twm)
  find_program(XWININFO xwininfo)
  if(NOT XVFB_RUN OR NOT TWM OR NOT XWININFO)
    message(WARNING "xvfb-run, twm or xwininfo not found (scripts/install-deps.sh installs them): "
                    "${target} is not tested under a window manager")
    return()
  endif()
  foreach(size IN LISTS ARG_UNPARSED_ARGUMENTS)
    add_test(NAME ${target}.${ARG_LABEL}_on_${size}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/with_window_manager.sh ${size} $<TARGET_FILE:${target}>
              --gtest_filter=${filter})
    set_tests_properties(${target}.${ARG_LABEL}_on_${size} PROPERTIES
      TIMEOUT 600
      RESOURCE_LOCK virtual_display
      FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
      ENVIRONMENT "QUORSTEL_TESTDATA=${QUORSTEL_TESTDATA_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
  endforeach()
endfunction()
