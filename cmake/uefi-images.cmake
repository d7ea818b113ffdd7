# The UEFI images. Every image is one call of tolvek_efi_image(); each one is
# checked after linking by tools/check-image for the machine of its toolchain
# (cmake/uefi-x64.cmake, cmake/uefi-aa64.cmake), so an image that the firmware
# would refuse, that needs code run before its entry, or whose code uses
# vector or floating-point registers, fails the build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The same warnings as the host build, plus the two that keep every global
# constant-initialised: no image runs constructors or registers destructors.
set(TOLVEK_EFI_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter
  -Werror=global-constructors -Werror=exit-time-destructors)

# The components' options in the images: the warnings above, and each
# function and datum in a section of its own, so the link keeps only what is
# used.
set(TOLVEK_PRODUCT_OPTIONS ${TOLVEK_EFI_WARNINGS} -ffunction-sections -fdata-sections)

# tolvek_efi_image(NAME <name> SUBSYSTEM <application|driver> ENTRY <symbol>
#                  LIBRARIES <component>... [SOURCES <file>...])
#
# Links <name>.efi in the build directory's top level from the components it
# names (and the sources of its own, if any). Every image gets
# platform/freestanding.cpp, the memset and memcpy the compiler may call.
# An application's entry hands its main routine to ShellEntry; a driver's
# entry records the tables itself.
function(tolvek_efi_image)
  cmake_parse_arguments(IMG "" "NAME;SUBSYSTEM;ENTRY" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT IMG_NAME)
    message(FATAL_ERROR "tolvek_efi_image: NAME is required")
  endif()
  if(IMG_SUBSYSTEM STREQUAL "application")
    set(subsystem efi_application)
    set(subsystem_number 10)
  elseif(IMG_SUBSYSTEM STREQUAL "driver")
    set(subsystem efi_boot_service_driver)
    set(subsystem_number 11)
  else()
    message(FATAL_ERROR "tolvek_efi_image(${IMG_NAME}): SUBSYSTEM is application or driver, not '${IMG_SUBSYSTEM}'")
  endif()
  if(NOT IMG_ENTRY)
    message(FATAL_ERROR "tolvek_efi_image(${IMG_NAME}): ENTRY is required")
  endif()
  if(NOT IMG_LIBRARIES)
    message(FATAL_ERROR "tolvek_efi_image(${IMG_NAME}): no LIBRARIES")
  endif()

  add_executable(${IMG_NAME} ${IMG_SOURCES} ${CMAKE_SOURCE_DIR}/platform/freestanding.cpp)
  target_link_libraries(${IMG_NAME} PRIVATE ${IMG_LIBRARIES})
  set_target_properties(${IMG_NAME} PROPERTIES
    OUTPUT_NAME ${IMG_NAME}
    SUFFIX .efi
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_compile_options(${IMG_NAME} PRIVATE ${TOLVEK_PRODUCT_OPTIONS})
  # The check reads every object the image may hold: its own and those of
  # every component it links.
  set(components "")
  foreach(library IN LISTS IMG_LIBRARIES)
    tolvek_linked_components(${library} components)
  endforeach()
  set(objects $<TARGET_OBJECTS:${IMG_NAME}>)
  foreach(component IN LISTS components)
    get_target_property(type ${component} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND objects $<TARGET_OBJECTS:${component}>)
    endif()
  endforeach()
  # /opt:ref drops what nothing references; no PDB, no manifest, and the
  # image keeps its base relocations so the firmware can load it anywhere.
  target_link_options(${IMG_NAME} PRIVATE
    /subsystem:${subsystem} /entry:${IMG_ENTRY} /opt:ref /debug:none)
  add_custom_command(TARGET ${IMG_NAME} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check-image
            --subsystem ${subsystem_number} --machine ${TOLVEK_EFI_PE_MACHINE}
            --objdump ${TOLVEK_EFI_LLVM_OBJDUMP} --llvm-dis ${TOLVEK_EFI_LLVM_DIS}
            $<TARGET_FILE:${IMG_NAME}> ${objects}
    COMMAND_EXPAND_LISTS VERBATIM)
endfunction()
