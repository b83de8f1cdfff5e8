# Run by `cpack` (its External generator) once the installation is staged:
# makes vsdiag-<version>-<system>.tar.gz and vsdiag_<version>_<arch>.deb for
# Linux, or vsdiag-<version>-win64.zip for Windows, and hands them back to
# CPack, which copies them into the build directory.
#
# The packages are reproducible: every entry has the time SOURCE_DATE_EPOCH
# (from the environment, else the last commit), fixed modes and owner root,
# and the entries are sorted, so the bytes depend only on the files.

set(packaging ${CMAKE_CURRENT_LIST_DIR})
include(${packaging}/DebianChangelog.cmake)
set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(work ${CPACK_TOPLEVEL_DIRECTORY}/vsdiag-packaging)
set(source ${CPACK_VSDIAG_SOURCE_DIR})
set(version ${CPACK_PACKAGE_VERSION})

# Runs a command (several COMMANDs make a pipeline) and stops on failure.
macro(run)
  execute_process(${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endmacro()

function(require_program var name)
  find_program(${var} ${name})
  if(NOT ${var})
    message(FATAL_ERROR "${name} is needed to make the packages")
  endif()
endfunction()

# The time of every entry: SOURCE_DATE_EPOCH, else the last commit's time.
function(find_source_date_epoch out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  else()
    find_program(GIT_PROGRAM git)
    if(GIT_PROGRAM)
      execute_process(COMMAND ${GIT_PROGRAM} -C ${source} log -1 --format=%ct
                      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE failed ERROR_QUIET)
    endif()
    if(NOT GIT_PROGRAM OR failed)
      message(FATAL_ERROR "not a git checkout: set SOURCE_DATE_EPOCH to the release's time")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${epoch}'")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# Gives a tree the modes and times that the packages carry: directories
# and programs 0755, other files 0644, every time the epoch.
function(normalize_tree dir epoch)
  run(COMMAND chmod -R u=rwX,go=rX ${dir})
  run(COMMAND find ${dir} -exec touch -h -d @${epoch} {} +)
endfunction()

# Every file and directory under dir, relative to it, in byte order.
function(sorted_entries dir out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT entries)
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

function(gzip_file path)
  run(COMMAND ${GZIP_PROGRAM} -9n ${path})
endfunction()

# tar.gz of tree `top` inside `dir`, with sorted entries owned by root.
function(make_tar_gz dir top epoch output)
  run(COMMAND ${TAR_PROGRAM} --sort=name --format=gnu --owner=0 --group=0
              --numeric-owner --mtime=@${epoch} -C ${dir} -cf - ${top}
      COMMAND ${GZIP_PROGRAM} -9n
      OUTPUT_FILE ${output})
endfunction()

# Drops what lintian calls unneeded sections, as dh_strip does; CPack has
# already stripped the symbols.
function(strip_program path)
  run(COMMAND ${CPACK_VSDIAG_STRIP} --remove-section=.comment --remove-section=.note ${path})
endfunction()

# The license text of packaging/copyright must be the one of LICENSE.
function(check_copyright_matches_license copyright license)
  file(READ ${license} expected)
  string(REGEX REPLACE "^.*\nCopyright \\(c\\)[^\n]*\n" "" expected "${expected}")
  file(READ ${copyright} body)
  string(REGEX REPLACE "^.*\nLicense: Expat\n" "" body "${body}")
  string(REGEX REPLACE "\n \\.?" "\n" body "\n${body}")
  string(STRIP "${expected}" expected)
  string(STRIP "${body}" body)
  if(NOT body STREQUAL expected)
    message(FATAL_ERROR "packaging/copyright does not carry the license text of LICENSE")
  endif()
endfunction()

# The Description field: the summary, then the description file's lines
# indented by one space, a blank line written as " .".
function(debian_description out)
  set(text "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
  file(READ ${CPACK_PACKAGE_DESCRIPTION_FILE} raw)
  string(REGEX REPLACE "\n+$" "" raw "${raw}")
  string(REPLACE "\n\n" "\n.\n" raw "${raw}")
  string(REPLACE "\n" "\n " raw "${raw}")
  set(${out} "${text}\n ${raw}" PARENT_SCOPE)
endfunction()

# Installed-Size in KiB, from the files' own sizes (du would count the
# blocks of whatever file system the build ran on).
function(installed_size root out)
  sorted_entries(${root} entries)
  set(total 0)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${root}/${entry})
      math(EXPR total "${total} + 1")
    else()
      file(SIZE ${root}/${entry} size)
      math(EXPR total "${total} + (${size} + 1023) / 1024")
    endif()
  endforeach()
  set(${out} ${total} PARENT_SCOPE)
endfunction()

# The shared libraries the programs need, as a Depends value; programs are
# relative to work, as debian/<package>/... in a Debian source tree.
function(shared_library_depends work programs out)
  file(MAKE_DIRECTORY ${work}/debian)
  file(WRITE ${work}/debian/control "Source: vsdiag\n\nPackage: vsdiag\nArchitecture: any\n")
  list(TRANSFORM programs PREPEND -e)
  # dpkg-shlibdeps looks for the libraries of the host architecture it is
  # told, and its objdump.
  run(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${CPACK_VSDIAG_DEB_ARCH}
              ${DPKG_SHLIBDEPS_PROGRAM} -O ${programs}
      WORKING_DIRECTORY ${work}
      OUTPUT_VARIABLE substvars OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "shlibs:Depends=([^\n]*)" found "${substvars}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(write_md5sums root)
  sorted_entries(${root} entries)
  set(sums "")
  foreach(entry IN LISTS entries)
    if(NOT IS_DIRECTORY ${root}/${entry} AND NOT entry MATCHES "^DEBIAN(/|$)")
      file(MD5 ${root}/${entry} sum)
      string(APPEND sums "${sum}  ${entry}\n")
    endif()
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${sums}")
endfunction()

# The tree as `cmake --install` lays it out, in a top directory named after
# the package.
function(make_linux_tar_gz epoch out)
  set(name ${CPACK_PACKAGE_NAME}-${version}-${CPACK_SYSTEM_NAME})
  file(COPY ${stage}/ DESTINATION ${work}/tar/${name})
  normalize_tree(${work}/tar ${epoch})
  make_tar_gz(${work}/tar ${name} ${epoch} ${work}/${name}.tar.gz)
  set(${out} ${work}/${name}.tar.gz PARENT_SCOPE)
endfunction()

# The Debian package of a native version (the packaging is the project's
# own): the tree under /usr, the man page compressed, the changelog in
# Debian's form as changelog.gz, the license as a machine-readable
# copyright file.
function(make_deb epoch out)
  set(arch ${CPACK_VSDIAG_DEB_ARCH})
  set(root ${work}/debian/vsdiag)
  set(doc ${root}/usr/${CPACK_VSDIAG_DOCDIR})
  file(COPY ${stage}/ DESTINATION ${root}/usr)
  gzip_file(${root}/usr/${CPACK_VSDIAG_MANDIR}/man1/vsdiag.1)
  gzip_file(${root}/usr/${CPACK_VSDIAG_MANDIR}/man1/vsdiag-run.1)
  # The license is in copyright; the changelog, in Debian's form.
  file(REMOVE ${doc}/LICENSE ${doc}/CHANGELOG.md)
  vsdiag_write_debian_changelog(${source}/CHANGELOG.md ${CPACK_PACKAGE_NAME} ${version}
                                "${CPACK_PACKAGE_CONTACT}" ${doc}/changelog)
  gzip_file(${doc}/changelog)
  check_copyright_matches_license(${packaging}/copyright ${source}/LICENSE)
  file(COPY ${packaging}/copyright DESTINATION ${doc})
  file(READ ${packaging}/lintian-overrides overrides)
  file(WRITE ${root}/usr/share/lintian/overrides/vsdiag "${overrides}")

  installed_size(${root} size)
  file(MAKE_DIRECTORY ${root}/DEBIAN)
  set(programs debian/vsdiag/usr/${CPACK_VSDIAG_BINDIR}/vsdiag debian/vsdiag/usr/${CPACK_VSDIAG_BINDIR}/vsdiag-run)
  shared_library_depends(${work} "${programs}" depends)
  debian_description(description)
  file(WRITE ${root}/DEBIAN/control
    "Package: ${CPACK_PACKAGE_NAME}\n"
    "Version: ${version}\n"
    "Architecture: ${arch}\n"
    "Maintainer: ${CPACK_PACKAGE_CONTACT}\n"
    "Installed-Size: ${size}\n"
    "Depends: ${depends}\n"
    "Section: devel\n"
    "Priority: optional\n"
    "Description: ${description}\n")
  write_md5sums(${root})
  normalize_tree(${root} ${epoch})

  set(deb ${work}/${CPACK_PACKAGE_NAME}_${version}_${arch}.deb)
  run(COMMAND ${DPKG_DEB_PROGRAM} --root-owner-group -Zxz --threads-max=1 --build ${root} ${deb}
      OUTPUT_QUIET)
  set(${out} ${deb} PARENT_SCOPE)
endfunction()

# The zip: vsdiag.exe, vsdiag-run.exe and the documents in one top
# directory. Zip keeps local times, so the time zone is fixed; -X leaves out
# owners and extra time fields.
function(make_windows_zip epoch out)
  set(name ${CPACK_PACKAGE_NAME}-${version}-${CPACK_SYSTEM_NAME})
  file(COPY ${stage}/ DESTINATION ${work}/zip/${name})
  # The programs, installed into bin\, stand beside their documents.
  file(GLOB programs ${work}/zip/${name}/${CPACK_VSDIAG_BINDIR}/*)
  file(COPY ${programs} DESTINATION ${work}/zip/${name})
  file(REMOVE_RECURSE ${work}/zip/${name}/${CPACK_VSDIAG_BINDIR})
  normalize_tree(${work}/zip ${epoch})
  sorted_entries(${work}/zip entries)
  set(files "")
  foreach(entry IN LISTS entries)
    if(NOT IS_DIRECTORY ${work}/zip/${entry})
      list(APPEND files ${entry})
    endif()
  endforeach()
  set(ENV{TZ} UTC)
  run(COMMAND ${ZIP_PROGRAM} -X -D -9 -q ${work}/${name}.zip ${files}
      WORKING_DIRECTORY ${work}/zip)
  set(${out} ${work}/${name}.zip PARENT_SCOPE)
endfunction()

find_source_date_epoch(epoch)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
require_program(GZIP_PROGRAM gzip)

if(CPACK_VSDIAG_WINDOWS)
  require_program(ZIP_PROGRAM zip)
  make_windows_zip(${epoch} zip)
  set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})
else()
  require_program(TAR_PROGRAM tar)
  strip_program(${stage}/${CPACK_VSDIAG_BINDIR}/vsdiag)
  strip_program(${stage}/${CPACK_VSDIAG_BINDIR}/vsdiag-run)
  make_linux_tar_gz(${epoch} tar_gz)
  set(CPACK_EXTERNAL_BUILT_PACKAGES ${tar_gz})
  find_program(DPKG_DEB_PROGRAM dpkg-deb)
  find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
  if(CPACK_VSDIAG_DEB_ARCH AND DPKG_DEB_PROGRAM AND DPKG_SHLIBDEPS_PROGRAM)
    make_deb(${epoch} deb)
    list(APPEND CPACK_EXTERNAL_BUILT_PACKAGES ${deb})
  else()
    message(STATUS "dpkg-architecture, dpkg-deb or dpkg-shlibdeps missing: no .deb is made")
  endif()
endif()
