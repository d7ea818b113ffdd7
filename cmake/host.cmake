# The host build: the tool, simulator and host firmware as libraries, the
# tolvek-host runner, and the tests.
enable_testing()
find_package(GTest REQUIRED)

set(TOLVEK_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
# The tool's own code keeps to what the images allow.
set(TOLVEK_PRODUCT_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics)

if(TOLVEK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(tolvek_frame STATIC ${TOLVEK_FRAME_SOURCES} ${TOLVEK_PLATFORM_SOURCES})
target_compile_options(tolvek_frame PRIVATE ${TOLVEK_WARNINGS} ${TOLVEK_PRODUCT_FLAGS})
target_include_directories(tolvek_frame PUBLIC ${CMAKE_SOURCE_DIR})

add_library(tolvek_tool STATIC ${TOLVEK_TOOL_SOURCES})
target_compile_options(tolvek_tool PRIVATE ${TOLVEK_WARNINGS} ${TOLVEK_PRODUCT_FLAGS})
target_link_libraries(tolvek_tool PUBLIC tolvek_frame)

# The scenario format, below the simulator and the capture application.
add_library(tolvek_format STATIC ${TOLVEK_FORMAT_SOURCES})
target_compile_options(tolvek_format PRIVATE ${TOLVEK_WARNINGS} ${TOLVEK_PRODUCT_FLAGS})
target_include_directories(tolvek_format PUBLIC ${CMAKE_SOURCE_DIR})

if(TOLVEK_SIM_SOURCES)
  include(${CMAKE_SOURCE_DIR}/cmake/default-scenario.cmake)
  list(APPEND TOLVEK_SIM_SOURCES ${TOLVEK_DEFAULT_SCENARIO_SOURCE})
  add_library(tolvek_sim STATIC ${TOLVEK_SIM_SOURCES})
  target_compile_options(tolvek_sim PRIVATE ${TOLVEK_WARNINGS} ${TOLVEK_PRODUCT_FLAGS})
  target_include_directories(tolvek_sim PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(tolvek_sim PUBLIC tolvek_format)
endif()

if(TOLVEK_CAPTURE_SOURCES)
  add_library(tolvek_capture STATIC ${TOLVEK_CAPTURE_SOURCES})
  target_compile_options(tolvek_capture PRIVATE ${TOLVEK_WARNINGS} ${TOLVEK_PRODUCT_FLAGS})
  target_link_libraries(tolvek_capture PUBLIC tolvek_frame tolvek_format)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/host/CMakeLists.txt)
  add_subdirectory(host)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/CMakeLists.txt)
  add_subdirectory(tests)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/fuzz/CMakeLists.txt AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_subdirectory(fuzz)
endif()
