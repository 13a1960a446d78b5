# Compile settings for first-party targets. Third-party headers come in through imported
# targets, which CMake marks as system includes, so -Werror applies to our code only.
#
# -ffp-contract=off keeps SIMD and scalar kernels bit-comparable; fast-math and flush-to-zero
# are never used because the search relies on the smallest positive (denormal) float.
set(ORVO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
                  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false positives here with -O2 inlining through std containers.
  list(APPEND ORVO_WARNINGS -Wno-null-dereference -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-restrict)
endif()

function(orvo_defaults target)
  target_compile_options(${target} PRIVATE ${ORVO_WARNINGS} -ffp-contract=off -fno-fast-math)
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# orvo_library(name SOURCES... LINKS...) : a static library rooted at the repository so that
# includes read "engine/core/Vec3.h".
function(orvo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  orvo_defaults(${name})
endfunction()

# orvo_test(name SOURCES... LINKS...) : one GoogleTest executable, tests discovered at test time.
function(orvo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} orvo_test_support GTest::gtest GTest::gtest_main)
  orvo_defaults(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "ORVO_SHARED_DATA=${ORVO_SHARED_DATA}")
endfunction()

# Real motion-capture data lives beside the project and is absent on users' machines; tests
# that need it skip with a message.
get_filename_component(ORVO_SHARED_DATA "${PROJECT_SOURCE_DIR}/../shared/data" ABSOLUTE)

# Adds every immediate subfolder that has a CMakeLists.txt. Link order does not matter in CMake
# (target names resolve at generate time), so modules can be added independently.
function(orvo_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
