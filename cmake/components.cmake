# The tree's components. Each is one static library with an explicit source
# list and an include root of its own, in the build tree, that holds the
# component's folder alone under the name its includes use
# (#include "driver/raid_ops.h"). A component links only the components
# below it, so an include that reaches up, or sideways to a component it
# does not link, does not compile.
#
# tolvek_component(<target> PREFIX <name> [KIND product|host|test]
#                  [SOURCES <file>...] [LINKS <target>...])
#
# PREFIX is the folder name in includes; it may hold a slash
# ("tests/sweep"). Without SOURCES the component is headers alone. KIND
# picks the compile options the build sets for that kind of code:
# TOLVEK_PRODUCT_OPTIONS (the images' own code, the default),
# TOLVEK_HOST_OPTIONS (the host firmware and runners), TOLVEK_TEST_OPTIONS.
function(tolvek_component TARGET)
  cmake_parse_arguments(C "" "PREFIX;KIND" "SOURCES;LINKS" ${ARGN})
  if(NOT C_PREFIX)
    message(FATAL_ERROR "tolvek_component(${TARGET}): PREFIX is required")
  endif()
  if(NOT C_KIND)
    set(C_KIND product)
  endif()
  set(root ${CMAKE_BINARY_DIR}/include-roots/${TARGET})
  get_filename_component(parent ${root}/${C_PREFIX} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${C_PREFIX} SYMBOLIC)
  if(C_SOURCES)
    add_library(${TARGET} STATIC ${C_SOURCES})
    target_include_directories(${TARGET} PUBLIC ${root})
    target_link_libraries(${TARGET} PUBLIC ${C_LINKS})
    string(TOUPPER ${C_KIND} kind)
    target_compile_options(${TARGET} PRIVATE ${TOLVEK_${kind}_OPTIONS})
  else()
    add_library(${TARGET} INTERFACE)
    target_include_directories(${TARGET} INTERFACE ${root})
    target_link_libraries(${TARGET} INTERFACE ${C_LINKS})
  endif()
endfunction()

# The components a target links, itself included, depth first and each once:
# what an image check reads the objects of.
function(tolvek_linked_components TARGET OUT)
  set(seen ${${OUT}})
  if(NOT TARGET ${TARGET} OR ${TARGET} IN_LIST seen)
    set(${OUT} ${seen} PARENT_SCOPE)
    return()
  endif()
  list(APPEND seen ${TARGET})
  get_target_property(type ${TARGET} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${TARGET} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${TARGET} LINK_LIBRARIES)
  endif()
  foreach(link IN LISTS links)
    if(link)
      tolvek_linked_components(${link} seen)
    endif()
  endforeach()
  set(${OUT} ${seen} PARENT_SCOPE)
endfunction()
