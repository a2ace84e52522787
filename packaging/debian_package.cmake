# cpack -G DEB: zekwin_<version>_<arch>.deb with its dependencies found by
# dpkg-shlibdeps. Configure with -DCMAKE_INSTALL_PREFIX=/usr (scripts/package.sh
# does), so that the private libraries land in /usr/lib/<triplet>/zekwin.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zekwin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Torvane Developers")
set(CPACK_PACKAGE_CONTACT "The Torvane Developers <zekwin@torvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "virus search and change detection for your drives")
set(CPACK_PACKAGE_DESCRIPTION
  "ZEKwin searches the files of a drive or directory tree, and the drive's\n"
  "partition and boot sectors, for the signatures of a plain-text virus ID\n"
  "file. It also records the state of every file, and copies of the system\n"
  "areas, in a control file, and a later check classifies each change.\n"
  "Directories appear to the program as DOS drives. The package holds the\n"
  "window program zekwin, the command-line front end zekwin-cli, and a\n"
  "systemd user timer for a daily check.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first Debian revision of the release: the package version is VERSION-1.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Among them libxxhash0 (>= 0.8.0), for the control file's trailer (XXH3-128);
# scripts/package-test.sh checks that it is there. Naming it here as well
# would list it twice: CPack adds the found ones to the named ones.
# The libraries of archives, CD images and disk containers are opened with
# dlopen when a drive first needs one, so dpkg-shlibdeps does not see them:
# they are named here, with the versions of their shlibs files.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libarchive13 (>= 3.6.2), libmspack0 (>= 0.11), libvhdi1 (>= 20210425), libvmdk1 (>= 20200926), libqcow1, libbfio1")
# dpkg-shlibdeps runs in the staging folder: the private libraries are
# there, under the path they will have.
string(REGEX REPLACE "^/" "" zek_private_staged "${CMAKE_INSTALL_FULL_LIBDIR}/zekwin")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${zek_private_staged})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
