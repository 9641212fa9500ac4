# Writes peq.1 and one page per command, peq-COMMAND.1, with help2man from
# the tool's own --help texts, so that the pages cannot drift from them.
# The commands are read from `peq --help` too.
#   cmake -DPEQ=... -DHELP2MAN=... -DVERSION=... -DSOURCE_DIR=... -DOUT=... -P man_pages.cmake
foreach(var PEQ HELP2MAN VERSION SOURCE_DIR OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_pages.cmake: ${var} not set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/help_text.cmake)
peq_help_commands("${PEQ}" commands descriptions)

file(MAKE_DIRECTORY "${OUT}")
function(run_help2man program name include page)
  execute_process(
    COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section 1 --source "peq ${VERSION}"
            --version-string "${VERSION}" --name "${name}" --include "${include}"
            --output "${page}" "${program}"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${program}: ${err}")
  endif()
endfunction()

run_help2man("${PEQ}" "the bit-exact fixed-point parametric equalizer, on audio files"
             "${SOURCE_DIR}/peq.h2m" "${OUT}/peq.1")
# help2man names a page after its program: a two-line wrapper per command
# gives it the name peq-COMMAND.
list(LENGTH commands n)
math(EXPR last "${n} - 1")
foreach(i RANGE ${last})
  list(GET commands ${i} cmd)
  list(GET descriptions ${i} desc)
  set(wrapper "${OUT}/wrappers/peq-${cmd}")
  file(WRITE "${wrapper}" "#!/bin/sh\nexec \"${PEQ}\" ${cmd} \"$@\"\n")
  file(CHMOD "${wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
  string(SUBSTRING "${desc}" 0 1 first)
  string(TOLOWER "${first}" first)
  string(SUBSTRING "${desc}" 1 -1 rest)
  run_help2man("${wrapper}" "${first}${rest}" "${SOURCE_DIR}/sub.h2m" "${OUT}/peq-${cmd}.1")
endforeach()
