# The web preset's build (Emscripten) into BUILD, from the source tree SOURCE:
# the module and the vector paths' harness for Node.
execute_process(COMMAND ${CMAKE_COMMAND} --preset web -B ${BUILD} WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the web preset failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j 2 --target peq_web peq_web_simd_test RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the web preset failed")
endif()
