# libjpeg-turbo and libmpg123: Debian's -dev packages natively, the static
# cross-builds of scripts/build-deps.sh for the mingw targets.
if(SV_WINDOWS)
  set(SV_DEPS_PREFIX "${CMAKE_SOURCE_DIR}/build/deps/${SV_ARCH}" CACHE PATH "Cross-built dependencies")
  foreach(lib jpeg mpg123)
    set(SV_${lib}_LIBRARY ${SV_DEPS_PREFIX}/lib/lib${lib}.a)
    if(NOT EXISTS ${SV_${lib}_LIBRARY})
      message(FATAL_ERROR "${SV_${lib}_LIBRARY} is missing: run scripts/setup.sh first")
    endif()
    add_library(sv::${lib} STATIC IMPORTED)
    set_target_properties(sv::${lib} PROPERTIES
      IMPORTED_LOCATION ${SV_${lib}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${SV_DEPS_PREFIX}/include)
  endforeach()
  # Static libmpg123 must not expect dllimport declarations.
  set_property(TARGET sv::mpg123 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS MPG123_STATIC)
  set_property(TARGET sv::mpg123 APPEND PROPERTY INTERFACE_LINK_LIBRARIES shlwapi)
else()
  find_package(JPEG REQUIRED)
  add_library(sv::jpeg INTERFACE IMPORTED)
  target_link_libraries(sv::jpeg INTERFACE JPEG::JPEG)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
  add_library(sv::mpg123 INTERFACE IMPORTED)
  target_link_libraries(sv::mpg123 INTERFACE PkgConfig::MPG123)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
  find_package(Threads REQUIRED)
endif()
