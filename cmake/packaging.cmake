# Debian packages, one per install component (cpack --preset package):
#   runtime  libconnmgrutilsN     the library and the platform stand-in it runs on
#   dev      libconnmgrutils-dev  headers, the CMake package, the pkg-config file
#   cmquery  cmquery              the tool and what comes with it
set(CMUTILS_PACKAGE_MAINTAINER
  "connmgrutils maintainers <maintainers@users.noreply.c-seed-57bb345b.example>"
  CACHE STRING "The Maintainer field of the Debian packages")

set(CMUTILS_RUNTIME_PACKAGE libconnmgrutils${PROJECT_VERSION_MAJOR})
set(CMUTILS_DEV_PACKAGE libconnmgrutils-dev)
set(CMUTILS_CMQUERY_PACKAGE cmquery)

# Every package carries its copyright and its changelog.
set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
cmutils_compressed_file(cmutils_changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${changelog})
foreach(component RUNTIME DEV CMQUERY)
  string(TOLOWER ${component} name)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CMUTILS_${component}_PACKAGE}
    COMPONENT ${name})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME connmgrutils)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${CMUTILS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev cmquery)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps runs in each package's staging folder; the tool's libraries
# are staged beside it, in the runtime package's folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../runtime${CMAKE_INSTALL_FULL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${CMUTILS_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The loader's cache learns of the libraries through libc's trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "connection-manager settings library with a device platform stand-in
connmgrutils lets a component read and change the connection-manager
settings of a mobile device (GPRS, proxy and PPP entries, mappings and
networks) through the platform's XML provisioning configuration manager.
It exports one class, CMQuery.

This package holds the library and the Linux stand-in of the device platform
it runs on (COM runtime, XML DOM, and a configuration-manager emulator that
keeps the settings in a file made from a sample device on first use).")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${CMUTILS_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "connection-manager settings library - development files
connmgrutils lets a component read and change the connection-manager
settings of a mobile device through the platform's XML provisioning
configuration manager.

This package holds the headers, the CMake package (find_package) and the
pkg-config file for building against the library.")

set(CPACK_DEBIAN_CMQUERY_PACKAGE_NAME ${CMUTILS_CMQUERY_PACKAGE})
set(CPACK_DEBIAN_CMQUERY_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_CMQUERY_DEPENDS runtime)
set(CPACK_COMPONENT_CMQUERY_DESCRIPTION
  "read and change connection-manager settings from the command line
cmquery lists, shows, reads, sets, clones and deletes the connection-manager
settings of an emulated mobile device (GPRS, proxy and PPP entries, mappings
and networks) through the connmgrutils library, and shows what each change
did to the settings store.")

include(CPack)
