# vorda_version_resource(TARGET DESCRIPTION): gives a Windows program its file properties, the
# project's version and the program's own description, from one template (version.rc.in).
# Elsewhere it does nothing, so the programs' CMake files call it without asking.
function(vorda_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(VORDA_RC_TARGET ${target})
  set(VORDA_RC_FILE_NAME ${target}${CMAKE_EXECUTABLE_SUFFIX})
  set(VORDA_RC_DESCRIPTION "${description}")
  set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc_file} @ONLY)
  target_sources(${target} PRIVATE ${rc_file})
endfunction()
