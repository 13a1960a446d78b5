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
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:include>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  orvo_defaults(${name})
  if(ORVO_BUILD_FUZZ)
    # Every library carries coverage instrumentation so libFuzzer can steer by the code it tests.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  orvo_install_library(${name})
  set(folders "")
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(folder ${source} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  orvo_module_folders(${name} ${folders})
  add_dependencies(${name} orvo_include_graph)
endfunction()

# The libraries other projects build on (engine, animation, traffic, the baker) are installed with
# their headers and exported as orvo::<name> (see cmake/orvoConfig.cmake.in); apps, test and
# scenario libraries are not.
function(orvo_install_library name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^(engine|animation|traffic|tools/baker)(/|$)")
    install(TARGETS ${name} EXPORT orvoTargets ARCHIVE DESTINATION lib)
  endif()
endfunction()

# orvo_module_folders(target folders...) : the folders (relative to the repository) whose headers
# and sources are the target's own, for the include-graph check (orvo_check_include_graph).
function(orvo_module_folders target)
  set_property(TARGET ${target} PROPERTY ORVO_FOLDERS ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ORVO_MODULES ${target})
endfunction()

# orvo_check_include_graph() : after every module is defined. A module's files may include the
# headers of the modules it links (directly or through them) and its own; any other first-party
# include fails the build (target orvo_include_graph, which every library depends on), so the
# link graph CMake states is the include graph the code has.
function(orvo_check_include_graph)
  get_property(modules GLOBAL PROPERTY ORVO_MODULES)
  set(graph "")
  set(files "")
  foreach(module ${modules})
    orvo_link_closure(closure ${module})
    set(allowed "")
    foreach(dep ${closure})
      if(dep IN_LIST modules)
        get_target_property(dep_folders ${dep} ORVO_FOLDERS)
        list(APPEND allowed ${dep_folders})
      endif()
    endforeach()
    get_target_property(own ${module} ORVO_FOLDERS)
    # The module's files: the headers of its folders and its own sources (a folder may also hold
    # an executable's main.cpp, which is not the module's).
    set(module_files "")
    foreach(folder ${own})
      # CONFIGURE_DEPENDS: a header added or removed re-runs CMake, so the stamp never depends on a
      # header that is gone.
      file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
      list(APPEND module_files ${headers})
    endforeach()
    get_target_property(type ${module} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(source_dir ${module} SOURCE_DIR)
      get_target_property(sources ${module} SOURCES)
      foreach(source ${sources})
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
        list(APPEND module_files ${source})
      endforeach()
    endif()
    list(APPEND files ${module_files})
    string(REPLACE ";" "," own_text "${own}")
    string(REPLACE ";" "," allowed_text "${allowed}")
    string(REPLACE ";" "," files_text "${module_files}")
    string(APPEND graph "${module}|${own_text}|${allowed_text}|${files_text}\n")
  endforeach()
  set(graph_file ${CMAKE_BINARY_DIR}/include-graph.txt)
  file(WRITE ${graph_file} "${graph}")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/include-graph.stamp
    COMMAND ${CMAKE_COMMAND} -DGRAPH=${graph_file} -DROOT=${PROJECT_SOURCE_DIR}
            -DSTAMP=${CMAKE_BINARY_DIR}/include-graph.stamp -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludeGraph.cmake
    DEPENDS ${files} ${graph_file} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludeGraph.cmake
    COMMENT "Checking includes against the module graph"
    VERBATIM)
  add_custom_target(orvo_include_graph DEPENDS ${CMAKE_BINARY_DIR}/include-graph.stamp)
endfunction()

# orvo_link_closure(out targets...) : every first-party and imported target reachable from the
# given ones through their link interfaces, the given ones included.
function(orvo_link_closure out)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The animation tests whose code reaches the search kernels carry the label "simd" and are
# collected in the global property ORVO_SIMD_TEST_TARGETS: the AVX2 build, whose only difference
# from dev is the kernels' wide type, builds and runs just those and the demo's run (target
# orvo_simd_tests, ctest -L simd). The gameplay, mission and city tests above them reach the
# kernels only through the paths those tests already cover, so the AVX2 build leaves them to dev.
function(orvo_mark_simd_test target)
  set_property(GLOBAL APPEND PROPERTY ORVO_SIMD_TEST_TARGETS ${target})
endfunction()

# The tests of the search itself (kernels, native copy, search paths, the matching cycle; orvo_test
# with KERNELS) carry the label "simd-kernels" instead: the scalar build, which checks the wide
# paths against the reference, builds and runs only those (target orvo_kernel_tests, ctest -L
# kernels). One label a test, since the discovered tests' property list cannot carry a list; a
# label filter is a regular expression, so -L simd still finds these.
function(orvo_mark_kernel_test target)
  set_property(GLOBAL APPEND PROPERTY ORVO_KERNEL_TEST_TARGETS ${target})
endfunction()

# orvo_test(name [KERNELS] SOURCES... LINKS...) : one GoogleTest executable, tests discovered at
# test time.
function(orvo_test name)
  cmake_parse_arguments(ARG "KERNELS" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} orvo_test_support GTest::gtest GTest::gtest_main)
  orvo_defaults(${name})
  if(ORVO_UNOPTIMISED_TESTS)
    # After the build type's -O1, so this one holds.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  orvo_link_closure(closure ${ARG_LINKS})
  set(properties ENVIRONMENT "ORVO_SHARED_DATA=${ORVO_SHARED_DATA}")
  if(ARG_KERNELS)
    list(APPEND properties LABELS simd-kernels)
    orvo_mark_simd_test(${name})
    orvo_mark_kernel_test(${name})
  elseif(orvo_search_kernels IN_LIST closure AND CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/animation(/|$)")
    list(APPEND properties LABELS simd)
    orvo_mark_simd_test(${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# Real motion-capture data lives beside the project and is absent on users' machines; tests
# that need it skip with a message.
get_filename_component(ORVO_SHARED_DATA "${PROJECT_SOURCE_DIR}/../shared/data" ABSOLUTE)

# orvo_add_subdirectories(folders...) : adds the listed subfolders in order. A listed folder that
# does not exist and a subfolder with a CMakeLists.txt that is not listed are both errors, so the
# list always says what the build compiles; adding a module is one name here.
function(orvo_add_subdirectories)
  foreach(child ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${child}: listed in the build but has no CMakeLists.txt")
    endif()
    add_subdirectory(${child})
  endforeach()
  file(GLOB found LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(file ${found})
    get_filename_component(child ${file} DIRECTORY)
    if(NOT child IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${child} has a CMakeLists.txt but is not listed in "
                          "${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()
