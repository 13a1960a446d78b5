# The third-party packages the installed libraries link: found by the build and again by
# orvoConfig.cmake for a project that uses the installed libraries. Each is a Debian 12 package
# installed by scripts/setup.sh.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(TBB REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(assimp REQUIRED)

# Single precision project-wide: Debian ships both builds with identical symbol names, and
# mixing them corrupts memory silently. engine/physics asserts sizeof(btScalar) == 4.
if(NOT TARGET PkgConfig::BULLET)
  pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
endif()
if(NOT TARGET PkgConfig::STB)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
endif()

find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(lib Recast Detour DetourCrowd)
  if(NOT TARGET Recast::${lib})
    find_library(${lib}_LIBRARY ${lib} REQUIRED)
    add_library(Recast::${lib} UNKNOWN IMPORTED)
    set_target_properties(Recast::${lib} PROPERTIES IMPORTED_LOCATION ${${lib}_LIBRARY}
                          INTERFACE_INCLUDE_DIRECTORIES ${RECAST_INCLUDE_DIR})
  endif()
endforeach()
