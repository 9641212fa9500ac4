# peq_internal.h declares nothing beyond peq.h unless PEQ_INTERNAL_API is
# defined before it is included, also where an earlier include went without.
# cmake -DCC=<C compiler> -DINCLUDE=<include folder> -DSCRATCH=<folder> -P internal_fence.cmake
cmake_minimum_required(VERSION 3.25)
set(internal_use [[
int use(peq_instance *inst) {
    updadte(inst, 0);
    return (int)sizeof(*inst) + compfilpara(inst->band_cur[0][0], inst->band_prev[0][0]);
}
]])
set(public_use [[
int use(void) { return (int)peq_query_ppp_mem(0) + scene[0][0] + CONVERTDB2DCTABLE[0]; }
]])
set(include_line "#include \"peq/peq_internal.h\"\n")
set(define_line "#define PEQ_INTERNAL_API\n")

set(failures "")
file(MAKE_DIRECTORY "${SCRATCH}")
# fence(NAME EXPECTED SOURCE): compile SOURCE, EXPECTED is compiles or fails.
function(fence name expected source)
  file(WRITE "${SCRATCH}/${name}.c" "${source}")
  execute_process(COMMAND ${CC} -std=c99 -pedantic-errors -Werror -fsyntax-only -I${INCLUDE}
                          ${SCRATCH}/${name}.c
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "compiles" AND NOT rc EQUAL 0)
    set(failures "${failures}${name}: does not compile:\n${out}\n" PARENT_SCOPE)
  elseif(expected STREQUAL "fails" AND rc EQUAL 0)
    set(failures "${failures}${name}: the internal declarations are seen without PEQ_INTERNAL_API\n" PARENT_SCOPE)
  endif()
endfunction()

fence(without fails "${include_line}${internal_use}")
fence(with compiles "${define_line}${include_line}${internal_use}")
fence(after_one_without compiles "${include_line}${define_line}${include_line}${internal_use}")
fence(public_names_without compiles "${include_line}${public_use}")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "peq_internal.h: fenced by PEQ_INTERNAL_API")
