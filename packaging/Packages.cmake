# Packages, made by `cpack` in a build directory. On a Unix host
# make_packages.cmake builds them from CPack's staged installation with the
# Debian and archive tools, reproducibly: the Linux tar.gz and .deb, or for
# a Windows target the zip. Elsewhere CPack's own zip stands in.

set(VSDIAG_PACKAGE_MAINTAINER "vsdiag developers <vsdiag@example.org>"
    CACHE STRING "Maintainer of the Debian package, as: name <address>")

set(CPACK_PACKAGE_NAME vsdiag)
set(CPACK_PACKAGE_VENDOR "the vsdiag developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_PACKAGE_CONTACT "${VSDIAG_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The release build for Windows links vsdiag.exe stripped, as strip would
# put a time stamp in the PE header.
if(WIN32 AND VSDIAG_PACKAGE_BUILD)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()

if(WIN32)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()

if(CMAKE_HOST_UNIX)
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_packages.cmake)
  set(CPACK_VSDIAG_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_VSDIAG_WINDOWS ${WIN32})
  set(CPACK_VSDIAG_STRIP ${CMAKE_STRIP})
  set(CPACK_VSDIAG_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(CPACK_VSDIAG_MANDIR ${CMAKE_INSTALL_MANDIR})
  set(CPACK_VSDIAG_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  # The Debian architecture of the programs, from the compiler's target, so
  # that a cross build (arm64 on an amd64 machine) is packaged as what it
  # runs on; empty where dpkg-architecture is missing.
  set(CPACK_VSDIAG_DEB_ARCH "")
  find_program(DPKG_ARCHITECTURE_PROGRAM dpkg-architecture)
  if(DPKG_ARCHITECTURE_PROGRAM AND NOT WIN32)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                    OUTPUT_VARIABLE vsdiag_target OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -t ${vsdiag_target} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_VSDIAG_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
else()
  set(CPACK_GENERATOR ZIP)
endif()
include(CPack)

# The .deb's changelog is made from CHANGELOG.md, which must have a section
# for this version.
if(vsdiag_tests AND CMAKE_HOST_UNIX)
  add_test(NAME debian_changelog
           COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                   -DVERSION=${PROJECT_VERSION} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/debian_changelog_test
                   -P ${CMAKE_CURRENT_LIST_DIR}/debian_changelog_test.cmake)
endif()

# The version is CHANGELOG's newest release, which holds every change to
# the program made before it.
if(vsdiag_tests)
  find_program(BASH_PROGRAM bash)
  # Its reason, when it skips, listed after the run (tests/record_skip.sh).
  set(record_skip "")
  if(BASH_PROGRAM)
    set(record_skip ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/tests/record_skip.sh
                    ${CMAKE_BINARY_DIR}/Testing/skipped changelog_version)
  endif()
  add_test(NAME changelog_version
           COMMAND ${record_skip} ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
                   -P ${CMAKE_CURRENT_LIST_DIR}/changelog_version_test.cmake)
  set_tests_properties(changelog_version PROPERTIES SKIP_REGULAR_EXPRESSION "-- skipped: ")
  find_program(GIT_PROGRAM git)
  if(BASH_PROGRAM AND GIT_PROGRAM)
    add_test(NAME changelog_version_fixtures
             COMMAND ${BASH_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/changelog_version_fixture_test.sh ${CMAKE_COMMAND})
  endif()
endif()

# A program that needs a DLL of the compiler's runtime fails on a bare
# Windows, where no such DLL is found.
if(vsdiag_tests AND WIN32 AND CMAKE_OBJDUMP)
  find_program(BASH_PROGRAM bash)
  if(BASH_PROGRAM)
    foreach(program vsdiag vsdiag-run)
      add_test(NAME windows_system_imports_${program}
               COMMAND ${BASH_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/check_pe_imports.sh
                       ${CMAKE_OBJDUMP} $<TARGET_FILE:${program}>)
    endforeach()
  endif()
endif()
