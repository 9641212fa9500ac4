# What the hosts' tests share: the WAV helper, the peq tool they compare
# with, and the environment under which a foreign host program (gst-launch-1.0,
# lv2apply) can load an adapter built with sanitizers.
if(NOT PEQ_GTEST_FROM_SOURCE)
  find_package(GTest REQUIRED)  # else tests/ builds it; targets resolve at generation
endif()
include(GoogleTest)

add_executable(peq_host_wav_tool ${CMAKE_CURRENT_LIST_DIR}/wav_tool.cpp)
target_link_libraries(peq_host_wav_tool PRIVATE peq_test_options)
set(PEQ_HOST_WAV_TOOL $<TARGET_FILE:peq_host_wav_tool>)

# Comparisons with `peq process` need the tool (-DPEQ_BUILD_TOOL=ON).
if(TARGET peq_tool)
  set(PEQ_HOST_TOOL $<TARGET_FILE:peq_tool>)
else()
  set(PEQ_HOST_TOOL "")
  message(STATUS "hosts: the comparisons with `peq process` need the tool (PEQ_BUILD_TOOL)")
endif()

# The hosts are not built with sanitizers, so an adapter built with
# AddressSanitizer needs its runtime preloaded. The hosts' own leaks at exit
# are not ours to report.
set(PEQ_HOST_ENV "")
if("${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "sanitize=[a-z,]*address")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE _peq_asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(PEQ_HOST_ENV "LD_PRELOAD=${_peq_asan}" "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
endif()
