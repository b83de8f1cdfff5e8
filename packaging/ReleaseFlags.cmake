# Compile and link flags of the builds that packages are made from
# (-DVSDIAG_PACKAGE_BUILD=ON): Debian's hardening flags for ELF targets, and
# nothing of the build machine in the program, so that two builds of one
# commit, in different directories and at different times, give the same
# bytes.

if(MSVC)
  message(WARNING "VSDIAG_PACKAGE_BUILD: no release flags are defined for MSVC")
  return()
endif()

# Takes one flag variable from dpkg-buildflags with every hardening feature
# on, less its optimisation level: the build type chooses that.
function(vsdiag_dpkg_buildflags program kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${program} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-O")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(WIN32)
  # No time stamp in the PE header. The linker strips the program too:
  # strip would write a time stamp again (see Packages.cmake).
  add_link_options(-Wl,--no-insert-timestamp -s)
else()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  find_program(DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
  if(DPKG_BUILDFLAGS_PROGRAM AND NOT CMAKE_CROSSCOMPILING)
    vsdiag_dpkg_buildflags(${DPKG_BUILDFLAGS_PROGRAM} CPPFLAGS vsdiag_cppflags)
    vsdiag_dpkg_buildflags(${DPKG_BUILDFLAGS_PROGRAM} CXXFLAGS vsdiag_cxxflags)
    vsdiag_dpkg_buildflags(${DPKG_BUILDFLAGS_PROGRAM} LDFLAGS vsdiag_ldflags)
  else()
    # The same features where Debian's tool is missing.
    set(vsdiag_cppflags -D_FORTIFY_SOURCE=2)
    set(vsdiag_cxxflags -fstack-protector-strong -Wformat -Werror=format-security)
    set(vsdiag_ldflags -Wl,-z,relro -Wl,-z,now)
  endif()
  # Newer dpkg adds these two with hardening=+all: probes of the stack
  # that skip no guard page, and CET branch and return protection.
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "vsdiag_has${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported} AND NOT flag IN_LIST vsdiag_cxxflags)
      list(APPEND vsdiag_cxxflags ${flag})
    endif()
  endforeach()
  add_compile_options(${vsdiag_cppflags} ${vsdiag_cxxflags})
  add_link_options(${vsdiag_ldflags})
  # Every program of the packages links the C++ runtime and libgcc in, so
  # that the tar.gz needs nothing of a distribution but glibc. Dropping the
  # unused sections keeps out parts of the runtime, such as
  # std::random_device, that would ask for a newer glibc than the rest.
  add_link_options(-static-libstdc++ -static-libgcc -Wl,--gc-sections)
  message(STATUS "Release flags: ${vsdiag_cppflags} ${vsdiag_cxxflags}; link: ${vsdiag_ldflags}")
endif()

# Build paths reach the program through debug information and __FILE__.
# The build directory may lie inside the source tree, so its mapping comes
# last: GCC tries the last matching option first, Clang the longest prefix.
add_compile_options(
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
