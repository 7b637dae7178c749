# slidesaver.scr: included from the top level after every subsystem, so that
# their Win32 libraries are known here.
set(SV_RES_DIR ${CMAKE_SOURCE_DIR}/res)
set(SV_PROGRAM1_RC "")
if(TARGET mpegdll)
  set(SV_PROGRAM1_RC "PROGRAM1 RCDATA \"$<TARGET_FILE:mpegdll>\"")
endif()
configure_file(${SV_RES_DIR}/slidesaver.rc.in ${CMAKE_BINARY_DIR}/slidesaver.rc.cfg @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/slidesaver.rc INPUT ${CMAKE_BINARY_DIR}/slidesaver.rc.cfg)

add_executable(slidesaver WIN32 ${CMAKE_SOURCE_DIR}/init/Program_win32.cpp ${CMAKE_BINARY_DIR}/slidesaver.rc)
set_target_properties(slidesaver PROPERTIES OUTPUT_NAME slidesaver SUFFIX .scr
                                            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_options(slidesaver PRIVATE -municode)
target_link_libraries(slidesaver PRIVATE sv_init)
# A mode whose subsystem is not in this tree yet is reported, not linked.
foreach(mode fullscreen preview config)
  if(TARGET sv_${mode}_win32)
    target_link_libraries(slidesaver PRIVATE sv_${mode}_win32)
    string(TOUPPER ${mode} MODE)
    target_compile_definitions(slidesaver PRIVATE SV_HAVE_${MODE})
  endif()
endforeach()
set_source_files_properties(${CMAKE_BINARY_DIR}/slidesaver.rc PROPERTIES
  OBJECT_DEPENDS "${SV_RES_DIR}/slidesaver.manifest")
target_include_directories(slidesaver PRIVATE ${SV_RES_DIR})
if(TARGET mpegdll)
  add_dependencies(slidesaver mpegdll)
  set_property(SOURCE ${CMAKE_BINARY_DIR}/slidesaver.rc APPEND PROPERTY OBJECT_DEPENDS $<TARGET_FILE:mpegdll>)
endif()
