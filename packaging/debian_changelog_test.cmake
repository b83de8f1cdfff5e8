# Checks the conversion of CHANGELOG.md into the Debian changelog of the
# .deb, on a fixture with the awkward cases and on the project's own file.
#   cmake -DCHANGELOG=CHANGELOG.md -DVERSION=<version> -DWORK=<dir> -P debian_changelog_test.cmake
# With -DONLY_CONVERT=ON it only converts, so that a failure can be seen
# from a child process.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake)
set(maintainer "vsdiag developers <vsdiag@example.org>")

if(ONLY_CONVERT)
  vsdiag_write_debian_changelog(${CHANGELOG} vsdiag ${VERSION} "${maintainer}" ${WORK}/out)
  return()
endif()

set(failures 0)
macro(expect_equal what got expected)
  if(NOT "${got}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}:\n--- got\n${got}\n--- expected\n${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

file(MAKE_DIRECTORY ${WORK})

# Unreleased changes stay out; semicolons, unpaired brackets and continued
# items survive; long items wrap at 78 columns under their bullet.
file(WRITE ${WORK}/fixture.md [=[
# Changelog

Intro text, not a change.

## [Unreleased]

### Added

- Not yet released [see below

## [2.0.0] - 2027-01-05

### Fixed

- The reader; the writer [an unpaired bracket and `a]` in code, and then
  enough words to run past the seventy-eighth column of a line.
- Two.

### Removed

- Three.

## [1.0.0] - 2026-12-20

### Added

- First.
]=])
vsdiag_write_debian_changelog(${WORK}/fixture.md vsdiag 2.0.0 "${maintainer}" ${WORK}/fixture.out)
file(READ ${WORK}/fixture.out got)
expect_equal("fixture" "${got}" [=[
vsdiag (2.0.0) unstable; urgency=medium

  * Fixed: The reader; the writer [an unpaired bracket and `a]` in code, and
    then enough words to run past the seventy-eighth column of a line.
  * Fixed: Two.
  * Removed: Three.

 -- vsdiag developers <vsdiag@example.org>  Tue, 05 Jan 2027 00:00:00 +0000

vsdiag (1.0.0) unstable; urgency=medium

  * Added: First.

 -- vsdiag developers <vsdiag@example.org>  Sun, 20 Dec 2026 00:00:00 +0000
]=])

# A release on the same day as the one before it is stamped after it.
file(WRITE ${WORK}/same_day.md [=[
## [1.1.0] - 2026-12-20

### Added

- Second.

## [1.0.0] - 2026-12-20

### Added

- First.
]=])
vsdiag_write_debian_changelog(${WORK}/same_day.md vsdiag 1.1.0 "${maintainer}" ${WORK}/same_day.out)
file(STRINGS ${WORK}/same_day.out stamps REGEX "^ -- ")
expect_equal("same-day stamps" "${stamps}"
  " -- vsdiag developers <vsdiag@example.org>  Sun, 20 Dec 2026 00:01:00 +0000; -- vsdiag developers <vsdiag@example.org>  Sun, 20 Dec 2026 00:00:00 +0000")

# A package whose version has no released section is refused: its
# changelog would describe another version.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DONLY_CONVERT=ON -DCHANGELOG=${WORK}/fixture.md
          -DVERSION=2.1.0 -DWORK=${WORK} -P ${CMAKE_CURRENT_LIST_FILE}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
if(status EQUAL 0 OR NOT error MATCHES "newest release is 2.0.0")
  message(SEND_ERROR "version 2.1.0 without a section was accepted: ${error}")
  math(EXPR failures "${failures} + 1")
endif()

# The project's own changelog converts for its version, in lines that
# lintian accepts.
vsdiag_write_debian_changelog(${CHANGELOG} vsdiag ${VERSION} "${maintainer}" ${WORK}/project.out)
file(STRINGS ${WORK}/project.out lines)
foreach(line IN LISTS lines)
  string(LENGTH "${line}" length)
  if(length GREATER 80)
    message(SEND_ERROR "line longer than 80 columns: ${line}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failure(s)")
endif()
message(STATUS "ok: CHANGELOG.md converts into a Debian changelog")
