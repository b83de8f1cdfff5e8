# Fails unless the .TH line of man page PAGE names "vsdiag VERSION" as its
# source, the footer that man shows.
#   cmake -DPAGE=docs/vsdiag.1 -DVERSION=1.1.0 -P man_page_version_test.cmake
file(STRINGS ${PAGE} th REGEX "^\\.TH " LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT th MATCHES "^\\.TH [^ ]+ [0-9] [0-9-]+ \"vsdiag ${version_pattern}\"")
  message(FATAL_ERROR "${PAGE}: the footer does not show vsdiag ${VERSION}: ${th}")
endif()
message(STATUS "ok: ${th}")
