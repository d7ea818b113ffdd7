# Toolchain for the AArch64 UEFI images (cmake/uefi-common.cmake holds what
# every architecture shares). The AArch64 calling convention has no red zone,
# so nothing is needed beyond the shared flags.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TOLVEK_EFI_TRIPLE aarch64-unknown-windows)
set(TOLVEK_EFI_LINK_MACHINE arm64)
set(TOLVEK_EFI_PE_MACHINE 0xAA64)
set(TOLVEK_EFI_ARCH_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/uefi-common.cmake)
