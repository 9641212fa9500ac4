# The layout check catches each kind of breach: a small tree that keeps to
# the layout passes, and the same tree with one breach planted fails, case by
# case. cmake -DCHECK=check_layout.cmake -DSCRATCH=<folder> -P planted_breaches.cmake
cmake_minimum_required(VERSION 3.25)

# A clean tree: the library's private and predictable headers, the host kit,
# the conformance kit, a program in tools/ and one in hosts/.
set(clean_files
  "src/signal/biquad_block.hpp|"
  "src/predict/peq_predict/master_gain.hpp|"
  "include/peq/peq.h|"
  "conform/common/manifest.h|"
  "hostlib/kit/peq_host.h|#include \"peq/peq.h\""
  "hostlib/settings/include/peq_settings/settings.hpp|#include \"peq_host.h\""
  "hosts/alsa/options.h|"
  "hosts/alsa/plugin.c|#include \"peq_host.h\"\n#include \"options.h\"\n#include <stdio.h>"
  "hosts/alsa/tests/plugin_test.cpp|#include \"../options.h\""
  "tools/peq/cmd/vectors.cpp|#include \"common/manifest.h\"\n#include \"peq_predict/master_gain.hpp\"\n#include \"../instance.hpp\""
  "tools/peq/instance.hpp|#include \"peq_settings/settings.hpp\""
  "tools/peq/CMakeLists.txt|target_link_libraries(peq_tool PRIVATE peq_internal_headers)")

# Each case: a file and the line planted in it.
set(cases
  "tools/peq/instance.hpp|#include \"options.h\""
  "hosts/alsa/plugin.c|#include \"peq_settings/../../../../tools/peq/instance.hpp\""
  "hosts/alsa/plugin.c|#include \"instance.hpp\""
  "hostlib/kit/peq_host.h|#include \"options.h\""
  "hostlib/settings/include/peq_settings/settings.hpp|#include \"instance.hpp\""
  "tools/peq/instance.hpp|#include \"signal/biquad_block.hpp\""
  "hosts/alsa/plugin.c|#  include <signal/biquad_block.hpp>"
  "hostlib/kit/peq_host.h|#include \"biquad_block.hpp\""
  "tools/peq/cmd/vectors.cpp|#include \"../../../conform/common/manifest.h\""
  "tools/peq/CMakeLists.txt|target_link_libraries(peq_tool PRIVATE peq_private_headers)"
  "tools/peq/CMakeLists.txt|target_include_directories(peq_tool PRIVATE \${PROJECT_SOURCE_DIR}/src)"
  "hosts/alsa/CMakeLists.txt|target_include_directories(x PRIVATE \${PROJECT_SOURCE_DIR}/tools/peq)")

function(write_tree root)
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS clean_files)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 path)
    list(LENGTH parts n)
    set(text "")
    if(n GREATER 1)
      list(GET parts 1 text)
    endif()
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE "${root}/${path}" "${text}\n")
  endforeach()
endfunction()

function(run_check root out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out} "${rc}" PARENT_SCOPE)
  set(check_output "${output}" PARENT_SCOPE)
endfunction()

set(failures "")
write_tree("${SCRATCH}/clean")
run_check("${SCRATCH}/clean" rc)
if(NOT rc EQUAL 0)
  string(APPEND failures "the clean tree fails:\n${check_output}\n")
endif()

set(index 0)
foreach(entry IN LISTS cases)
  math(EXPR index "${index} + 1")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 path)
  list(GET parts 1 line)
  set(root "${SCRATCH}/case${index}")
  write_tree("${root}")
  file(APPEND "${root}/${path}" "${line}\n")
  run_check("${root}" rc)
  if(rc EQUAL 0)
    string(APPEND failures "not caught: ${path}: ${line}\n")
  elseif(NOT check_output MATCHES "${path}")
    string(APPEND failures "caught elsewhere than ${path}: ${check_output}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "layout check: the clean tree passes, ${index} planted breaches fail")
