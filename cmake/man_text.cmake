# The man pages as plain text, for Windows, which has no man and seldom
# groff: each docs/NAME.1 is rendered once to docs/NAME.txt, which is kept
# in the repository and installed in its place.
#   cmake -P cmake/man_text.cmake               writes docs/*.txt
#   cmake -DCHECK=ON -P cmake/man_text.cmake    fails unless they match
# GROFF may name the groff to use.
cmake_minimum_required(VERSION 3.20)
get_filename_component(docs ${CMAKE_CURRENT_LIST_DIR}/../docs ABSOLUTE)
if(NOT GROFF)
  find_program(GROFF groff REQUIRED)
endif()

# The text a reader gets: 78 columns, no bold or underline by overstriking,
# no escape sequences.
function(render page out)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${page}
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE failed)
  if(failed OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff could not render ${page}: ${failed} ${warnings}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(GLOB pages ${docs}/*.1)
if(NOT pages)
  message(FATAL_ERROR "no man page in ${docs}")
endif()
foreach(page IN LISTS pages)
  string(REGEX REPLACE "[.]1$" ".txt" kept ${page})
  render(${page} text)
  if(NOT CHECK)
    file(WRITE ${kept} "${text}")
    message(STATUS "wrote ${kept}")
  elseif(NOT EXISTS ${kept})
    message(SEND_ERROR "${kept} is missing: run cmake -P cmake/man_text.cmake")
  else()
    file(READ ${kept} old)
    if(NOT old STREQUAL text)
      message(SEND_ERROR "${kept} is not what ${page} renders to: run cmake -P cmake/man_text.cmake")
    endif()
  endif()
endforeach()
