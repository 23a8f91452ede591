# The version users see in the AppStream release entry and the Debian changelog is project()'s.
# Run as cmake -DVERSION=... -DSOURCE=... -P check-version.cmake.
file(READ "${SOURCE}/desktop/io.github.dizerivuz.Dizerivuz.metainfo.xml" metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" release "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the metainfo's newest release is '${CMAKE_MATCH_1}', project() says '${VERSION}'")
endif()
file(STRINGS "${SOURCE}/desktop/changelog" top LIMIT_COUNT 1)
string(REGEX MATCH "^dizerivuz \\(([^)]*)\\)" entry "${top}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the changelog's newest entry is '${CMAKE_MATCH_1}', project() says '${VERSION}'")
endif()
message(STATUS "metainfo and changelog are at ${VERSION}")
