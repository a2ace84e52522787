# Installation (cmake --install) and the Debian package (cpack -G DEB).
#
# Included from the top-level CMakeLists.txt before its folders, so that a
# folder's shared library can name its place: a private library of the
# program goes to ZEK_PRIVATE_LIBDIR, lib/<triplet>/zekwin, with one line
# where the library is defined,
#   zek_install_private_library(zek_something)
# and nothing goes into the public library directory. The programs find
# those libraries through a RUNPATH relative to $ORIGIN, the libraries each
# other through $ORIGIN, so an installed tree needs nothing of the build.
# The programs, their data and the package are set up after the folders
# (cmake_language DEFER), when their targets exist.
include(GNUInstallDirs)
set(ZEK_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/zekwin")
file(RELATIVE_PATH zek_bin_to_private "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/zekwin")
set(ZEK_PROGRAM_RUNPATH "$ORIGIN/${zek_bin_to_private}")
set(CMAKE_INSTALL_RPATH "$ORIGIN")
set(ZEK_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The programs and the private libraries carry their install RUNPATH
# already in the build tree. Editing the RUNPATH at install time would need
# the built one padded with empty entries, and the loader reads an empty
# entry as the working directory: a build tree's program started in a
# directory it searches would load libraries planted there. So the build
# tree keeps the private libraries where that RUNPATH finds them from the
# programs' folders (build/shell, build/cli: one folder below the top, as
# bin/ is below the prefix).
get_filename_component(ZEK_BUILD_PRIVATE_DIR "${PROJECT_BINARY_DIR}/shell/${zek_bin_to_private}" ABSOLUTE)

# A shared library of the program, installed beside the platform library;
# it finds the other private libraries through $ORIGIN.
function(zek_install_private_library target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON
                                             LIBRARY_OUTPUT_DIRECTORY "${ZEK_BUILD_PRIVATE_DIR}")
  install(TARGETS ${target} LIBRARY DESTINATION ${ZEK_PRIVATE_LIBDIR})
endfunction()

function(zek_install_programs)
  set(dir ${ZEK_PACKAGING_DIR})
  set(out ${PROJECT_BINARY_DIR}/packaging)
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/zekwin)
  foreach(program zekwin zekwin-cli)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES INSTALL_RPATH "${ZEK_PROGRAM_RUNPATH}" BUILD_WITH_INSTALL_RPATH ON)
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()

  # Manual pages and the Debian changelog, compressed as Debian wants them
  # (best compression, no name or time stamp, so builds are reproducible).
  find_program(ZEK_GZIP gzip REQUIRED)
  configure_file(${dir}/debian/changelog.in ${out}/changelog.Debian @ONLY)
  set(compressed)
  foreach(source IN ITEMS ${dir}/man/zekwin.1 ${dir}/man/zekwin-cli.1 ${dir}/man/zekwin-vnl.5 ${out}/changelog.Debian)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${out}/${name}.gz
      COMMAND ${ZEK_GZIP} -9nc ${source} > ${out}/${name}.gz
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND compressed ${out}/${name}.gz)
  endforeach()
  add_custom_target(zek_compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${out}/zekwin.1.gz ${out}/zekwin-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${out}/zekwin-vnl.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
  install(FILES ${out}/changelog.Debian.gz ${dir}/debian/copyright DESTINATION ${doc})

  # The scheduled check: a systemd user service and its timer.
  configure_file(${dir}/systemd/zekwin-check.service.in ${out}/zekwin-check.service @ONLY)
  install(FILES ${out}/zekwin-check.service ${dir}/systemd/zekwin-check.timer
          DESTINATION lib/systemd/user)

  # The window program's desktop entry, metainfo and icon.
  if(TARGET zekwin AND TARGET zek_qt)
    configure_file(${dir}/org.zekwin.zekwin.metainfo.xml ${out}/org.zekwin.zekwin.metainfo.xml @ONLY)
    install(FILES ${dir}/zekwin.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
    install(FILES ${out}/org.zekwin.zekwin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
    add_executable(zekwin-render-icons ${dir}/render_icons.cpp)
    target_link_libraries(zekwin-render-icons PRIVATE zek_qt zek_resources)
    set(sizes 32 48 256)
    set(icons)
    foreach(size IN LISTS sizes)
      list(APPEND icons ${out}/icons/${size}x${size}/apps/zekwin.png)
    endforeach()
    add_custom_command(OUTPUT ${icons}
      COMMAND zekwin-render-icons ${out}/icons ${sizes}
      DEPENDS zekwin-render-icons
      COMMENT "Rendering the program icon"
      VERBATIM)
    add_custom_target(zek_icons ALL DEPENDS ${icons})
    foreach(size IN LISTS sizes)
      install(FILES ${out}/icons/${size}x${size}/apps/zekwin.png
              DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  endif()

  if(ZEK_BUILD_TESTS)
    include(${dir}/packaging_tests.cmake)
  endif()
  include(${dir}/debian_package.cmake)
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zek_install_programs)
