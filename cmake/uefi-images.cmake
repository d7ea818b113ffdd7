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

set(TOLVEK_EFI_BASE_SOURCES
  ${CMAKE_SOURCE_DIR}/platform/freestanding.cpp
  ${CMAKE_SOURCE_DIR}/platform/efi_tables.cpp)
set(TOLVEK_EFI_SHELL_ENTRY_SOURCE ${CMAKE_SOURCE_DIR}/platform/efi_entry.cpp)

# tolvek_efi_image(NAME <name> SUBSYSTEM <application|driver>
#                  [ENTRY <symbol>] SOURCES <file>... [DEFINES <def>...])
#
# Links <name>.efi in the build directory's top level. Every image gets
# platform/freestanding.cpp and platform/efi_tables.cpp. An application
# whose entry is EfiMain (the default for applications) also gets
# platform/efi_entry.cpp, which records the tables and calls ShellEntry;
# any other image names its own entry and calls EfiRecordTables itself.
function(tolvek_efi_image)
  cmake_parse_arguments(IMG "" "NAME;SUBSYSTEM;ENTRY" "SOURCES;DEFINES" ${ARGN})
  if(NOT IMG_NAME)
    message(FATAL_ERROR "tolvek_efi_image: NAME is required")
  endif()
  if(IMG_SUBSYSTEM STREQUAL "application")
    set(subsystem efi_application)
    set(subsystem_number 10)
    if(NOT IMG_ENTRY)
      set(IMG_ENTRY EfiMain)
    endif()
  elseif(IMG_SUBSYSTEM STREQUAL "driver")
    set(subsystem efi_boot_service_driver)
    set(subsystem_number 11)
    if(NOT IMG_ENTRY)
      message(FATAL_ERROR "tolvek_efi_image(${IMG_NAME}): a driver names its ENTRY")
    endif()
  else()
    message(FATAL_ERROR "tolvek_efi_image(${IMG_NAME}): SUBSYSTEM is application or driver, not '${IMG_SUBSYSTEM}'")
  endif()
  if(NOT IMG_SOURCES)
    message(FATAL_ERROR "tolvek_efi_image(${IMG_NAME}): no SOURCES")
  endif()

  set(sources ${IMG_SOURCES} ${TOLVEK_EFI_BASE_SOURCES})
  if(IMG_SUBSYSTEM STREQUAL "application" AND IMG_ENTRY STREQUAL "EfiMain")
    list(APPEND sources ${TOLVEK_EFI_SHELL_ENTRY_SOURCE})
  endif()
  list(REMOVE_DUPLICATES sources)

  add_executable(${IMG_NAME} ${sources})
  set_target_properties(${IMG_NAME} PROPERTIES
    OUTPUT_NAME ${IMG_NAME}
    SUFFIX .efi
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(${IMG_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${IMG_NAME} PRIVATE ${IMG_DEFINES})
  target_compile_options(${IMG_NAME} PRIVATE ${TOLVEK_EFI_WARNINGS}
    -ffunction-sections -fdata-sections)
  # /opt:ref drops what nothing references; no PDB, no manifest, and the
  # image keeps its base relocations so the firmware can load it anywhere.
  target_link_options(${IMG_NAME} PRIVATE
    /subsystem:${subsystem} /entry:${IMG_ENTRY} /opt:ref /debug:none)
  add_custom_command(TARGET ${IMG_NAME} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check-image
            --subsystem ${subsystem_number} --machine ${TOLVEK_EFI_PE_MACHINE}
            --objdump ${TOLVEK_EFI_LLVM_OBJDUMP} --llvm-dis ${TOLVEK_EFI_LLVM_DIS}
            $<TARGET_FILE:${IMG_NAME}>
            $<TARGET_OBJECTS:${IMG_NAME}>
    COMMAND_EXPAND_LISTS VERBATIM)
endfunction()

# The frame's own test image: the shell entry and console layer with a main
# routine that echoes what it was given.
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/firmware/frame_main.cpp)
  tolvek_efi_image(NAME FrameTest SUBSYSTEM application
    SOURCES ${TOLVEK_FRAME_SOURCES} ${CMAKE_SOURCE_DIR}/tests/firmware/frame_main.cpp)
endif()

# The tool, and beside it its man page: the shell's help (help TolvekSata,
# TolvekSata.efi -?) looks for TolvekSata.man in the image's own folder.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/entry/tool_main.cpp)
  tolvek_efi_image(NAME TolvekSata SUBSYSTEM application
    SOURCES ${TOLVEK_FRAME_SOURCES} ${TOLVEK_TOOL_SOURCES})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/TolvekSata.man
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/TolvekSata.man ${CMAKE_BINARY_DIR}/TolvekSata.man
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/TolvekSata.man VERBATIM)
  add_custom_target(TolvekSataManPage ALL DEPENDS ${CMAKE_BINARY_DIR}/TolvekSata.man)
endif()

# The capture application: the frame, its own code and the scenario
# writer; nothing of the tool's commands.
if(TOLVEK_CAPTURE_SOURCES)
  tolvek_efi_image(NAME RaidCapture SUBSYSTEM application
    SOURCES ${TOLVEK_FRAME_SOURCES} ${TOLVEK_CAPTURE_SOURCES} ${TOLVEK_CAPTURE_SCENARIO_SOURCES})
endif()

# The simulator's built-in default scenario, generated from
# scenarios/default.scn as in the host build.
include(${CMAKE_SOURCE_DIR}/cmake/default-scenario.cmake)
if(TOLVEK_SIM_SOURCES)
  list(APPEND TOLVEK_SIM_SOURCES ${TOLVEK_DEFAULT_SCENARIO_SOURCE})
endif()

# The simulated controller's driver and the firmware test helpers follow
# below, one tolvek_efi_image() call each.

# RaidSim.efi: the simulated controller as a boot-service driver, printing
# through the console layer alone. SimCtl.efi controls it between runs and
# takes its command line through the shell entry; Probe.efi calls every
# operation slot of every instance.
set(TOLVEK_EFI_CONSOLE_SOURCES
  ${CMAKE_SOURCE_DIR}/src/console/console.cpp
  ${CMAKE_SOURCE_DIR}/src/console/format.cpp)
if(TOLVEK_SIM_SOURCES)
  tolvek_efi_image(NAME RaidSim SUBSYSTEM driver ENTRY RaidSimEntry
    SOURCES ${TOLVEK_SIM_SOURCES} ${TOLVEK_EFI_CONSOLE_SOURCES}
            ${CMAKE_SOURCE_DIR}/firmware/raid_sim/raidsim_driver.cpp
            ${CMAKE_SOURCE_DIR}/firmware/raid_sim/raidsim_scenario_file.cpp
            ${CMAKE_SOURCE_DIR}/firmware/common/volume_file.cpp)
endif()
tolvek_efi_image(NAME SimCtl SUBSYSTEM application
  SOURCES ${TOLVEK_FRAME_SOURCES}
          ${CMAKE_SOURCE_DIR}/firmware/simctl/simctl_main.cpp
          ${CMAKE_SOURCE_DIR}/firmware/simctl/simctl_smbios.cpp
          ${CMAKE_SOURCE_DIR}/firmware/common/volume_image.cpp
          ${CMAKE_SOURCE_DIR}/firmware/common/volume_file.cpp)
# OldShell.efi starts an application with the old shell interface alone on
# its handle, as an EFI 1.1 shell does (the shell in firmware offers only the
# current protocols).
tolvek_efi_image(NAME OldShell SUBSYSTEM application ENTRY OldShellEntry
  SOURCES ${TOLVEK_EFI_CONSOLE_SOURCES}
          ${CMAKE_SOURCE_DIR}/src/console/pool_memory.cpp
          ${CMAKE_SOURCE_DIR}/firmware/old_shell/old_shell_main.cpp
          ${CMAKE_SOURCE_DIR}/firmware/common/volume_image.cpp
          ${CMAKE_SOURCE_DIR}/firmware/common/volume_file.cpp)
tolvek_efi_image(NAME Probe SUBSYSTEM application ENTRY ProbeEntry
  SOURCES ${TOLVEK_EFI_CONSOLE_SOURCES}
          ${CMAKE_SOURCE_DIR}/src/console/pool_memory.cpp
          ${CMAKE_SOURCE_DIR}/firmware/probe/probe_main.cpp
          ${CMAKE_SOURCE_DIR}/firmware/probe/probe_calls.cpp)
