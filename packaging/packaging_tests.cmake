# The packaging files checked by Debian's own tools, where they are
# installed: the desktop entry, the metainfo, the manual pages, and the
# icon's PNG sizes.
set(dir ${ZEK_PACKAGING_DIR})
set(out ${PROJECT_BINARY_DIR}/packaging)
find_program(ZEK_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(ZEK_DESKTOP_FILE_VALIDATE)
  add_test(NAME packaging_desktop_entry COMMAND ${ZEK_DESKTOP_FILE_VALIDATE} ${dir}/zekwin.desktop)
  set_tests_properties(packaging_desktop_entry PROPERTIES FAIL_REGULAR_EXPRESSION "error|warning|hint")
endif()
find_program(ZEK_APPSTREAMCLI appstreamcli)
if(ZEK_APPSTREAMCLI AND TARGET zekwin)
  add_test(NAME packaging_metainfo
           COMMAND ${ZEK_APPSTREAMCLI} validate --no-net --pedantic ${out}/org.zekwin.zekwin.metainfo.xml)
  set_tests_properties(packaging_metainfo PROPERTIES FAIL_REGULAR_EXPRESSION "(^|\n)[EWIP]: ")
endif()
find_program(ZEK_MANDOC mandoc)
if(ZEK_MANDOC)
  # The pages at once, so that each finds the others' references.
  add_test(NAME packaging_manual_pages COMMAND ${ZEK_MANDOC} -T lint zekwin.1 zekwin-cli.1 zekwin-vnl.5
           WORKING_DIRECTORY ${dir}/man)
endif()
if(TARGET zek_icons)
  add_test(NAME packaging_icon_sizes
           COMMAND ${CMAKE_COMMAND} -DICONS=${out}/icons -DSIZES=32;48;256 -P ${dir}/check_icons.cmake)
endif()

# The built programs and private libraries already carry the RUNPATH they
# are installed with, and none has an entry that names the working
# directory (the program is started in directories the user searches).
find_program(ZEK_READELF readelf REQUIRED)
set(zek_runpath_files $<TARGET_FILE:zekwin-cli> $<TARGET_FILE:zek_platform>)
foreach(target IN ITEMS zekwin dirpik)
  if(TARGET ${target})
    list(APPEND zek_runpath_files $<TARGET_FILE:${target}>)
  endif()
endforeach()
list(JOIN zek_runpath_files "$<SEMICOLON>" zek_runpath_list)
add_test(NAME packaging_build_runpath
         COMMAND ${CMAKE_COMMAND} -DREADELF=${ZEK_READELF} "-DFILES=${zek_runpath_list}" -P ${dir}/check_runpath.cmake)
