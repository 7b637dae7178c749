# slidesaver.scr: included from the top level after every subsystem, so that
# their Win32 libraries are known here.
set(SV_RES_DIR ${CMAKE_SOURCE_DIR}/res)
set(SV_PROGRAM1_RC "")
set(SV_EMBEDDED_DLL ${CMAKE_BINARY_DIR}/res/Mpegdll.dll)
if(TARGET mpegdll)
  # The resource compiler reads the decoder library from a fixed path, so that
  # a rebuilt library re-runs it.
  add_custom_command(OUTPUT ${SV_EMBEDDED_DLL}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:mpegdll> ${SV_EMBEDDED_DLL}
    DEPENDS mpegdll $<TARGET_FILE:mpegdll>)
  add_custom_target(sv_embedded_dll DEPENDS ${SV_EMBEDDED_DLL})
  set(SV_PROGRAM1_RC "PROGRAM1 RCDATA \"${SV_EMBEDDED_DLL}\"")
endif()
configure_file(${SV_RES_DIR}/slidesaver.rc.in ${CMAKE_BINARY_DIR}/slidesaver.rc @ONLY)

add_executable(slidesaver WIN32 ${CMAKE_SOURCE_DIR}/init/Program_win32.cpp ${CMAKE_BINARY_DIR}/slidesaver.rc)
set_target_properties(slidesaver PROPERTIES OUTPUT_NAME slidesaver SUFFIX .scr
                                            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_options(slidesaver PRIVATE -municode)
target_link_libraries(slidesaver PRIVATE sv_init sv_fullscreen_win32 sv_preview_win32 sv_config_win32)
set_source_files_properties(${CMAKE_BINARY_DIR}/slidesaver.rc PROPERTIES
  OBJECT_DEPENDS "${SV_RES_DIR}/slidesaver.manifest")
target_include_directories(slidesaver PRIVATE ${SV_RES_DIR})
if(TARGET mpegdll)
  add_dependencies(slidesaver sv_embedded_dll)
  set_property(SOURCE ${CMAKE_BINARY_DIR}/slidesaver.rc APPEND PROPERTY OBJECT_DEPENDS ${SV_EMBEDDED_DLL})
endif()
