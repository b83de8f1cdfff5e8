# Fails unless the version and CHANGELOG.md tell the same story: the
# project's version is CHANGELOG's newest release, which names the commit
# whose program it is ("The program of commit HASH."): the last commit that
# changes src/ before the release. In a git checkout with that commit, the
# Unreleased section lists changes exactly when a later commit changes
# src/: changes made after the release are listed as unreleased, and a
# release holds all that came before it. Without the history that part is
# skipped, and says so. With -DRELEASE=ON, as release.sh runs it before it
# packages the version, no later commit may change src/, and the history
# must be there.
#   cmake -DSOURCE=<checkout> -DVERSION=<version> [-DRELEASE=ON] -P changelog_version_test.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake)

vsdiag_read_changelog(${SOURCE}/CHANGELOG.md)
list(GET versions 0 newest)
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "CHANGELOG.md's newest release is ${newest}, the project's version is ${VERSION}")
endif()
set(commit "${commit_${newest}}")
if(commit STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md: ${newest} names no commit (a line \"The program of commit HASH.\")")
endif()
message(STATUS "ok: version ${VERSION} is CHANGELOG.md's newest release, the program of commit ${commit}")

# A document that names a release's commit ("release 1.1.0 (the program of
# commit HASH") names the one that CHANGELOG.md gives it.
file(GLOB documents ${SOURCE}/README.md ${SOURCE}/docs/*.md)
foreach(document IN LISTS documents)
  file(READ ${document} text)
  string(REGEX MATCHALL "release [0-9]+[.][0-9]+[.][0-9]+[ \n]+[(]the[ \n]+program[ \n]+of[ \n]+commit[ \n]+[0-9a-f]+"
         mentions "${text}")
  foreach(mention IN LISTS mentions)
    string(REGEX REPLACE "^release ([0-9.]+)[ \n].*[ \n]([0-9a-f]+)$" "\\1;\\2" pair "${mention}")
    list(GET pair 0 release)
    list(GET pair 1 hash)
    if(NOT hash STREQUAL "${commit_${release}}")
      message(FATAL_ERROR "${document} names ${hash} as release ${release}'s commit, CHANGELOG.md "
                          "names '${commit_${release}}'")
    endif()
  endforeach()
endforeach()

find_program(GIT_PROGRAM git)
macro(skip why)
  if(RELEASE)
    message(FATAL_ERROR "${why}: no release can be checked")
  endif()
  message(STATUS "skipped: ${why}")
  return()
endmacro()
if(NOT GIT_PROGRAM)
  skip("no git to read the history with")
endif()
execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE} rev-parse --show-toplevel
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
file(REAL_PATH ${SOURCE} source_path)
if(failed OR NOT top STREQUAL source_path)
  skip("${SOURCE} is not a git checkout of its own")
endif()
execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE} rev-parse --verify --quiet ${commit}^{commit}
                OUTPUT_VARIABLE full OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  skip("the history holds no commit ${commit} (a shallow clone?)")
endif()

function(git_lines out)
  execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE} ${ARGN}
                  OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
git_lines(last_of_commit log -1 --format=%H ${commit} -- src)
if(NOT last_of_commit STREQUAL full)
  git_lines(named log -1 --format=%h ${commit} -- src)
  message(FATAL_ERROR "CHANGELOG.md: ${newest} names ${commit}, which does not change src/; "
                      "the last commit up to it that does is ${named}")
endif()
git_lines(later log --format=%h%x20%s ${commit}..HEAD -- src)
git_lines(now log -1 --format=%h -- src)
list(LENGTH unreleased_items unreleased)
if(RELEASE AND NOT later STREQUAL "")
  message(FATAL_ERROR "commits after ${commit}, the program of ${newest}, change src/:\n${later}\n"
                      "They are not released: give them a version of their own in CHANGELOG.md and "
                      "CMakeLists.txt, whose program is that of commit ${now}.")
endif()
if(NOT later STREQUAL "" AND unreleased EQUAL 0)
  message(FATAL_ERROR "commits after ${commit}, the program of ${newest}, change src/, "
                      "but CHANGELOG.md's Unreleased section lists nothing:\n${later}\n"
                      "List their changes under Unreleased, or, to release them, in the new version's "
                      "section, which then names the program of commit ${now}.")
endif()
if(later STREQUAL "" AND unreleased GREATER 0)
  message(FATAL_ERROR "CHANGELOG.md's Unreleased section lists ${unreleased} change(s), but no commit "
                      "after ${commit}, the program of ${newest}, changes src/: they are released in "
                      "${newest}; move them into its section.")
endif()
message(STATUS "ok: the Unreleased section lists ${unreleased} change(s), "
               "and src/ changed in these commits after ${commit}: [${later}]")
