# Read by cpack before it packs. The Debian package names the libraries the programs link
# through dpkg-shlibdeps; without it CPack would make a package that depends on none of them and
# fails to start elsewhere, so none is made.
if(CPACK_GENERATOR STREQUAL "DEB")
  cmake_policy(SET CMP0109 NEW) # as CPack looks: a program it can run
  find_program(DIZERIVUZ_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DIZERIVUZ_SHLIBDEPS)
    message(FATAL_ERROR
      "dpkg-shlibdeps is not installed: without it the package would not depend on the "
      "libraries the programs need. Install what packaging needs with\n"
      "  scripts/install-deps package\n"
      "and run cpack again.")
  endif()
endif()
