# Compile options of the project's own targets.
#
# Filter design must be exact IEEE double on every target: no fused
# multiply-add contraction, no fast-math, and SSE2 arithmetic instead of x87
# on 32-bit x86, where x87's extended precision would round differently.
# Every target of ours takes these (peq_fp_options), and one warning set
# (peq_warnings); peq_options is the two together, for everything but the
# library itself, which adds its own rules (peq_build_options).

add_library(peq_fp_options INTERFACE)
target_compile_options(peq_fp_options INTERFACE -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" AND NOT EMSCRIPTEN)  # Emscripten calls itself x86
  target_compile_options(peq_fp_options INTERFACE -msse2 -mfpmath=sse)
endif()

# WebAssembly: 128-bit SIMD for the whole module (the library's vector
# paths, and whatever the compiler vectorises elsewhere). Every browser of
# the last years and Node 16.4 on run it; a runtime without it refuses the
# module as it compiles it, rather than running anything else.
if(EMSCRIPTEN)
  add_compile_options(-msimd128)
endif()

add_library(peq_warnings INTERFACE)
target_compile_options(peq_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wcast-qual
  $<$<COMPILE_LANGUAGE:C>:-Wstrict-prototypes -Wmissing-prototypes>
  $<$<BOOL:${PEQ_WERROR}>:-Werror>)

add_library(peq_options INTERFACE)
target_link_libraries(peq_options INTERFACE peq_fp_options peq_warnings)

# The library: no exceptions or RTTI behind the C interface.
add_library(peq_build_options INTERFACE)
target_link_libraries(peq_build_options INTERFACE peq_fp_options)
target_compile_options(peq_build_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

# GCC 12 at -O3 reports false overlaps inside libstdc++'s std::string code
# (-Wrestrict), which -Werror would turn into failed Release builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
