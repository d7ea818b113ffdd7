# Toolchain for the x64 UEFI images (cmake/uefi-common.cmake holds what every
# architecture shares). No red zone: firmware interrupt handlers run on the
# image's stack.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLVEK_EFI_TRIPLE x86_64-unknown-windows)
set(TOLVEK_EFI_LINK_MACHINE x64)
set(TOLVEK_EFI_PE_MACHINE 0x8664)
set(TOLVEK_EFI_ARCH_FLAGS "-mno-red-zone")
include(${CMAKE_CURRENT_LIST_DIR}/uefi-common.cmake)
