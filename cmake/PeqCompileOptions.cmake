# Compile options shared by the project's own targets.
#
# Filter design must be exact IEEE double on every target: no fused
# multiply-add contraction, no fast-math, and SSE2 arithmetic instead of x87
# on 32-bit x86, where x87's extended precision would round differently.

add_library(peq_build_options INTERFACE)
target_compile_options(peq_build_options INTERFACE
  -ffp-contract=off
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  target_compile_options(peq_build_options INTERFACE -msse2 -mfpmath=sse)
endif()

add_library(peq_warnings INTERFACE)
target_compile_options(peq_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wcast-qual
  $<$<BOOL:${PEQ_WERROR}>:-Werror>)

# Options for the tests and tools: same floating-point rules, warnings without
# -Wconversion (test arithmetic mixes widths on purpose).
add_library(peq_test_options INTERFACE)
target_compile_options(peq_test_options INTERFACE
  -ffp-contract=off -Wall -Wextra $<$<BOOL:${PEQ_WERROR}>:-Werror>)

# GCC 12 at -O3 reports false overlaps inside libstdc++'s std::string code
# (-Wrestrict), which -Werror would turn into failed Release builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  target_compile_options(peq_test_options INTERFACE -msse2 -mfpmath=sse)
endif()
