# Compiler flags shared by every target of the project.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(SV_WINDOWS ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(SV_ARCH i686)
  else()
    set(SV_ARCH x86_64)
  endif()
else()
  set(SV_WINDOWS OFF)
  set(SV_ARCH native)
endif()

option(SV_SANITIZE_ADDRESS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SV_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(SV_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(SV_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
add_compile_options(${SV_WARNINGS})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports std::string appends as overlapping memcpy at -O2 and above
  # (a false positive of its -Wrestrict, fixed in GCC 13).
  add_compile_options(-Wno-restrict)
endif()

if(SV_SANITIZE_ADDRESS)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SV_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(SV_FUZZ)
  # Every library is instrumented for coverage; only the fuzz targets link the
  # libFuzzer driver (-fsanitize=fuzzer), so the unit tests still build.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(SV_WINDOWS)
  # One self-contained executable: no libgcc, libstdc++ or winpthread DLL beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
endif()
