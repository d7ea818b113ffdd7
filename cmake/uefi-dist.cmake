# The release folder, written by the dist target (make dist): the tool, its
# man page, the capture application and the boot media's launcher, each once
# the build makes it, the project's licence (LICENSE), and their SHA256SUMS. Included after cmake/uefi-images.cmake, so that every
# part's target is defined by the time it is asked for. Each architecture's
# release goes to a folder of its own, build/dist/x64 and build/dist/aa64,
# as it goes onto the boot media (tools/make-media). A part whose target
# exists but whose file is missing fails the target rather than leave an
# incomplete release.
if(TARGET TolvekSata)
  if(TOLVEK_EFI_PE_MACHINE STREQUAL "0x8664")
    set(TOLVEK_DIST_DIR ${CMAKE_SOURCE_DIR}/build/dist/x64)
  else()
    set(TOLVEK_DIST_DIR ${CMAKE_SOURCE_DIR}/build/dist/aa64)
  endif()
  set(dist_files $<TARGET_FILE:TolvekSata>)
  set(dist_targets TolvekSata)
  if(TARGET TolvekSataManPage)
    list(APPEND dist_files ${CMAKE_BINARY_DIR}/TolvekSata.man)
    list(APPEND dist_targets TolvekSataManPage)
  endif()
  if(TARGET RaidCapture)
    list(APPEND dist_files $<TARGET_FILE:RaidCapture>)
    list(APPEND dist_targets RaidCapture)
  endif()
  if(TARGET TolvekLaunch)
    list(APPEND dist_files $<TARGET_FILE:TolvekLaunch>)
    list(APPEND dist_targets TolvekLaunch)
  endif()
  list(APPEND dist_files ${CMAKE_SOURCE_DIR}/LICENSE)
  add_custom_target(dist
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make-dist --out ${TOLVEK_DIST_DIR} ${dist_files}
    DEPENDS ${dist_targets}
    COMMENT "Writing the release to ${TOLVEK_DIST_DIR}"
    VERBATIM)
endif()
