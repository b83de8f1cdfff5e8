# vsdiag_version_resource(TARGET DESCRIPTION) gives a Windows program the
# project's version resource (file and product version, description,
# copyright and license) and, in a test build with windres at hand, a test
# that reads it back from the built program. Elsewhere it does nothing.

set(vsdiag_version_resource_dir ${CMAKE_CURRENT_LIST_DIR})

function(vsdiag_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(vsdiag_resource_target ${target})
  set(vsdiag_resource_description "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${vsdiag_version_resource_dir}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})

  find_program(BASH_PROGRAM bash)
  if(BUILD_TESTING AND VSDIAG_TESTS AND BASH_PROGRAM AND CMAKE_RC_COMPILER MATCHES "windres")
    add_test(NAME ${target}_version_resource
             COMMAND ${BASH_PROGRAM} ${vsdiag_version_resource_dir}/check_version_resource.sh
                     ${CMAKE_RC_COMPILER} $<TARGET_FILE:${target}> ${PROJECT_VERSION}
                     "${description}")
  endif()
endfunction()
