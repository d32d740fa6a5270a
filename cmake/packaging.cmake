# The Debian package: `cpack --preset package` (scripts/package, which gives the build Debian's
# hardening flags) makes mirelund_<version>_amd64.deb from what `cmake --install` installs.
set(MIRELUND_DEB_DIR ${PROJECT_SOURCE_DIR}/packaging/deb)

file(STRINGS ${MIRELUND_DEB_DIR}/changelog mirelund_changelog_top LIMIT_COUNT 1)
if(NOT mirelund_changelog_top MATCHES "^mirelund \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/deb/changelog must begin with an entry for version ${PROJECT_VERSION}")
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/app/mirelund.metainfo.xml mirelund_metainfo_release REGEX "<release " LIMIT_COUNT 1)
if(NOT mirelund_metainfo_release MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "app/mirelund.metainfo.xml must list release ${PROJECT_VERSION} first")
endif()

# Debian keeps the licence as copyright, and a native package's changelog compressed, beside the docs.
find_program(MIRELUND_GZIP gzip)
if(MIRELUND_GZIP)
  add_custom_command(OUTPUT changelog.gz
    COMMAND ${MIRELUND_GZIP} -9n -c ${MIRELUND_DEB_DIR}/changelog > changelog.gz
    DEPENDS ${MIRELUND_DEB_DIR}/changelog)
  add_custom_target(deb_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${MIRELUND_DEB_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Only in the Debian package (the package preset): the programs as dh_strip leaves them, without
# the compilers' version notes.
if(MIRELUND_DEBIAN_PACKAGE)
  install(CODE "
    foreach(program mirelund mirelund-generate)
      set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      if(EXISTS \"\${path}\")
        execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment \"\${path}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()")
endif()

set(CPACK_PACKAGE_NAME mirelund)
set(CPACK_PACKAGE_VENDOR "The Mirelund developers")
set(CPACK_PACKAGE_CONTACT "The Mirelund developers <dev@mirelund.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player-block generator for multi-zone driver XML")
file(READ ${MIRELUND_DEB_DIR}/description CPACK_PACKAGE_DESCRIPTION)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
