# Manual pages and changelogs, gzipped as Debian installs them: with gzip -9n,
# which stores neither the file's name nor its time, so that the same text
# always gives the same bytes. Made when CMake configures (an edit of the
# source configures again).
include_guard(GLOBAL)
find_program(VELMORA_GZIP gzip REQUIRED)

# source: a file in the tree; configure_file's @VARIABLE@s in it are filled in
# when CONFIGURE is given. output: the .gz file to write.
function(velmora_gzipped_doc source output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "CONFIGURE" "" "")
  string(REGEX REPLACE "\\.gz$" "" plain "${output}")
  if(arg_CONFIGURE)
    configure_file(${source} ${plain} @ONLY)
  else()
    configure_file(${source} ${plain} COPYONLY)
  endif()
  execute_process(COMMAND ${VELMORA_GZIP} -9n -c ${plain}
                  OUTPUT_FILE ${output} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${plain}: ${failed}")
  endif()
endfunction()
