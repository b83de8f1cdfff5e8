cmake_policy(VERSION 3.20)

# Writes CHANGELOG.md ("Keep a Changelog") as a Debian changelog, the form
# that the changelog.gz of a native package must have: one entry for each
# released version, newest first, each change a "* Kind: text" item. The
# Unreleased section is left out, and the newest release must be the
# version being packaged.

# Appends `paragraph` to the variable `out`, wrapped to 78 columns: the first
# line starts with `first`, the others with `rest`.
function(vsdiag_wrap out paragraph first rest)
  string(REGEX REPLACE "[ \t]+" ";" words "${paragraph}")
  set(line "${first}")
  set(fresh TRUE)
  set(result "")
  foreach(word IN LISTS words)
    string(REGEX REPLACE "<semicolon>|<bracket>|</bracket>" "." probe "${line} ${word}")
    string(LENGTH "${probe}" length)
    if(fresh)
      string(APPEND line "${word}")
      set(fresh FALSE)
    elseif(length GREATER 78)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${${out}}${result}${line}\n" PARENT_SCOPE)
endfunction()

# Parses CHANGELOG.md into the variables versions (newest first) and, for
# each version V, date_V, items_V (a list of "Kind: text") and commit_V
# (from its line "The program of commit HASH.", else empty); and
# unreleased_items, the items under Unreleased.
# A semicolon would split a CMake list, and an unpaired bracket would join
# its items: they are held as placeholders.
macro(vsdiag_read_changelog path)
  file(READ ${path} changelog_text)
  string(REPLACE ";" "<semicolon>" changelog_text "${changelog_text}")
  string(REPLACE "[" "<bracket>" changelog_text "${changelog_text}")
  string(REPLACE "]" "</bracket>" changelog_text "${changelog_text}")
  string(REPLACE "\n" ";" changelog_lines "${changelog_text}")
  set(versions "")
  set(unreleased_items "")
  set(in_unreleased FALSE)
  set(current "")
  set(kind "")
  set(item "")
  # An empty line after the last one ends the last item.
  foreach(line IN LISTS changelog_lines ITEMS "")
    if(NOT line MATCHES "^  ")
      if(NOT item STREQUAL "" AND NOT current STREQUAL "")
        list(APPEND items_${current} "${kind}: ${item}")
      elseif(NOT item STREQUAL "" AND in_unreleased)
        list(APPEND unreleased_items "${kind}: ${item}")
      endif()
      set(item "")
    endif()
    if(line MATCHES "^## <bracket>(.+)</bracket>( - ([0-9]+-[0-9]+-[0-9]+))?")
      set(current "")
      set(in_unreleased FALSE)
      if(CMAKE_MATCH_1 STREQUAL "Unreleased")
        set(in_unreleased TRUE)
      else()
        set(current "${CMAKE_MATCH_1}")
        list(APPEND versions "${current}")
        set(date_${current} "${CMAKE_MATCH_3}")
        set(items_${current} "")
        set(commit_${current} "")
        if(date_${current} STREQUAL "")
          message(FATAL_ERROR "CHANGELOG.md: version ${current} has no date")
        endif()
      endif()
    elseif(line MATCHES "^The program of commit ([0-9a-f]+)[.]$" AND NOT current STREQUAL "")
      set(commit_${current} "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^### (.+)$")
      set(kind "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^- (.*)$")
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  +(.*)$" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endmacro()

# Writes the Debian changelog of `package` at `version` to `output`.
function(vsdiag_write_debian_changelog changelog_md package version maintainer output)
  vsdiag_read_changelog(${changelog_md})
  list(GET versions 0 newest)
  if(NOT newest STREQUAL version)
    message(FATAL_ERROR "CHANGELOG.md: the newest release is ${newest}, the package is ${version}")
  endif()
  # Each entry is stamped at midnight UTC of its date; one released on the
  # same day as the one before it, a minute after that one, as each entry
  # must be newer than the last.
  set(versions_oldest_first ${versions})
  list(REVERSE versions_oldest_first)
  set(previous "")
  foreach(v IN LISTS versions_oldest_first)
    execute_process(COMMAND date -u -d "${date_${v}} 00:00:00" +%s
                    OUTPUT_VARIABLE seconds_${v} OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    if(NOT previous STREQUAL "" AND NOT seconds_${v} GREATER previous)
      math(EXPR seconds_${v} "${previous} + 60")
    endif()
    set(previous ${seconds_${v}})
  endforeach()
  set(text "")
  foreach(v IN LISTS versions)
    execute_process(COMMAND date -u -R -d @${seconds_${v}}
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND text "${package} (${v}) unstable; urgency=medium\n\n")
    foreach(entry IN LISTS items_${v})
      vsdiag_wrap(text "${entry}" "  * " "    ")
    endforeach()
    string(APPEND text "\n -- ${maintainer}  ${date}\n\n")
  endforeach()
  string(REGEX REPLACE "\n\n$" "\n" text "${text}")
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<bracket>" "[" text "${text}")
  string(REPLACE "</bracket>" "]" text "${text}")
  file(WRITE ${output} "${text}")
endfunction()
