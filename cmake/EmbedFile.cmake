# zek_embed_files(<target> <symbol-prefix> <file>...)
# Turns each file into a constant byte array, generated at build time, so that
# the binaries carry their resource scripts and default files with them.
# For a file NAME.EXT the array is <prefix>_<NAME>_<EXT> (non-alphanumerics
# become '_') with its size in <prefix>_<NAME>_<EXT>_size.
set(ZEK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFileRun.cmake)

function(zek_embed_files target prefix)
  set(outputs)
  foreach(file IN LISTS ARGN)
    get_filename_component(abs ${file} ABSOLUTE)
    get_filename_component(name ${file} NAME)
    string(MAKE_C_IDENTIFIER "${prefix}_${name}" symbol)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DSYMBOL=${symbol}
              -P ${ZEK_EMBED_SCRIPT}
      DEPENDS ${abs} ${ZEK_EMBED_SCRIPT}
      COMMENT "Embedding ${name}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  target_sources(${target} PRIVATE ${outputs})
endfunction()
