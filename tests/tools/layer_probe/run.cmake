# Builds the two probes of the layer rules: the allowed include compiles, the upward one fails on its include.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target sc_layer_probe_allowed
                RESULT_VARIABLE allowed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT allowed EQUAL 0)
  message(FATAL_ERROR "an allowed include failed to build:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target sc_layer_probe_upward
                RESULT_VARIABLE upward OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(upward EQUAL 0)
  message(FATAL_ERROR "an include of a higher row compiled")
endif()
if(NOT out MATCHES "platform/scene/world.h(: No such file|' file not found)")
  message(FATAL_ERROR "the upward include failed for another reason:\n${out}")
endif()
message(STATUS "layers: the allowed include builds, the upward one is not found")
