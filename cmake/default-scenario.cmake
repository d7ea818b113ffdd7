# The simulator's built-in default scenario: scenarios/default.scn compiled
# in as gSimDefaultScenario, generated at build time so that the file stays
# the one source of truth. Both builds include this and add
# ${TOLVEK_DEFAULT_SCENARIO_SOURCE} to what the simulator is built from.
set(TOLVEK_DEFAULT_SCENARIO_TEXT ${CMAKE_SOURCE_DIR}/scenarios/default.scn)
set(TOLVEK_DEFAULT_SCENARIO_SOURCE ${CMAKE_BINARY_DIR}/generated/default_scenario.cpp)
add_custom_command(
  OUTPUT ${TOLVEK_DEFAULT_SCENARIO_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DIN=${TOLVEK_DEFAULT_SCENARIO_TEXT}
          -DOUT=${TOLVEK_DEFAULT_SCENARIO_SOURCE} -DNAME=gSimDefaultScenario
          -P ${CMAKE_SOURCE_DIR}/cmake/embed-text.cmake
  DEPENDS ${TOLVEK_DEFAULT_SCENARIO_TEXT} ${CMAKE_SOURCE_DIR}/cmake/embed-text.cmake
  COMMENT "Building in scenarios/default.scn"
  VERBATIM)
