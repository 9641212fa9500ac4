# The engine's sources, for the builds that compile them with the transform
# in wasm_fft/ in place of FFTW3, which has no WebAssembly build (the page).
set(PEQ_ENGINE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PEQ_ENGINE_SOURCES
  ${PEQ_ENGINE_DIR}/instance.cpp
  ${PEQ_ENGINE_DIR}/output_stage.cpp
  ${PEQ_ENGINE_DIR}/level_plan.cpp
  ${PEQ_ENGINE_DIR}/frame_limits.cpp
  ${PEQ_ENGINE_DIR}/number_text.cpp
  ${PEQ_ENGINE_DIR}/response_math.cpp
  ${PEQ_ENGINE_DIR}/response_measure.cpp)
