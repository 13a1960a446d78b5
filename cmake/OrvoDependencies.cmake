# Every dependency is a Debian 12 package installed by scripts/setup.sh.
include(${CMAKE_CURRENT_LIST_DIR}/OrvoLibraryDependencies.cmake)

if(ORVO_BUILD_APPS)
  find_package(CLI11 CONFIG REQUIRED)
endif()
if(ORVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
