# What every UEFI toolchain shares: clang++ emitting COFF objects for a
# Windows triple (the Microsoft calling convention UEFI uses), linked by
# lld-link into PE32+ images. Nothing of a C or C++ runtime is linked: every
# image is freestanding and brings its own memset/memcpy.
#
# The toolchain file of an architecture sets, before including this file:
#   TOLVEK_EFI_TRIPLE       the compiler target, e.g. x86_64-unknown-windows
#   TOLVEK_EFI_LINK_MACHINE lld-link's /machine value, e.g. x64
#   TOLVEK_EFI_PE_MACHINE   the PE machine type the images carry, e.g. 0x8664
#   TOLVEK_EFI_ARCH_FLAGS   code-generation flags of that architecture alone
set(CMAKE_SYSTEM_NAME Generic)

find_program(TOLVEK_EFI_CLANG NAMES clang-14 clang REQUIRED)
find_program(TOLVEK_EFI_CLANGXX NAMES clang++-14 clang++ REQUIRED)
find_program(TOLVEK_EFI_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
find_program(TOLVEK_EFI_LLVM_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
# tools/check-image reads every image's code and every object's bitcode with
# them.
find_program(TOLVEK_EFI_LLVM_OBJDUMP NAMES llvm-objdump-14 llvm-objdump REQUIRED)
find_program(TOLVEK_EFI_LLVM_DIS NAMES llvm-dis-14 llvm-dis REQUIRED)

set(CMAKE_C_COMPILER ${TOLVEK_EFI_CLANG})
set(CMAKE_CXX_COMPILER ${TOLVEK_EFI_CLANGXX})
set(CMAKE_AR ${TOLVEK_EFI_LLVM_AR} CACHE FILEPATH "" FORCE)
set(CMAKE_LINKER ${TOLVEK_EFI_LLD_LINK} CACHE FILEPATH "" FORCE)
# Read by cmake/uefi-images.cmake: every image is checked for this machine.
set(TOLVEK_EFI_PE_MACHINE ${TOLVEK_EFI_PE_MACHINE} CACHE STRING "PE machine type of the images" FORCE)

# The compiler checks cannot link a program without an entry and a
# subsystem; a static library proves the compiler works just as well.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Code generation every image needs, on every source (the target is given
# as a flag: CMake's Generic platform does not pass a compiler target on):
# - COFF objects with the Microsoft calling convention;
# - no exceptions, RTTI or thread-safe statics: nothing of a runtime exists;
# - no stack probes (__chkstk) and no stack protector: no runtime provides them;
# - short wchar so that L"" literals are UCS-2 like CHAR16;
# - general registers only (no SSE, MMX or x87 on x64, no FP/SIMD registers
#   on AArch64), as firmware code is built: not every firmware sets up the
#   vector unit for an image it starts.
set(TOLVEK_EFI_CODEGEN_FLAGS
  "--target=${TOLVEK_EFI_TRIPLE} -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fshort-wchar -mno-stack-arg-probe -fno-stack-protector -nostdlib -fno-asynchronous-unwind-tables -mgeneral-regs-only ${TOLVEK_EFI_ARCH_FLAGS}")
set(CMAKE_C_FLAGS_INIT "${TOLVEK_EFI_CODEGEN_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TOLVEK_EFI_CODEGEN_FLAGS}")
# Header dependencies for Ninja: without them a changed header leaves stale
# objects in the images.
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
# The release images are optimised for size, across the whole image: the
# objects are LLVM bitcode and lld-link compiles them as one module (full LTO;
# ThinLTO gives larger images).
set(CMAKE_C_FLAGS_RELEASE_INIT "-Oz -flto=full")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Oz -flto=full")

# Images are linked by lld-link directly (the compiler driver would ask for
# a Windows C runtime). The subsystem and entry come per image as link options
# from tolvek_efi_image(). Every image:
# - /filealign:32: sections packed in the file at 32 bytes rather than 512
#   (their alignment in memory stays 4 KiB, so firmware can protect each one);
# - /timestamp:0: a fixed time stamp (and no debug directory), so two builds
#   of one commit give the same bytes.
set(CMAKE_C_LINK_EXECUTABLE
  "<CMAKE_LINKER> /nologo /nodefaultlib /machine:${TOLVEK_EFI_LINK_MACHINE} /filealign:32 /timestamp:0 <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> /out:<TARGET>")
set(CMAKE_CXX_LINK_EXECUTABLE "${CMAKE_C_LINK_EXECUTABLE}")
set(CMAKE_EXECUTABLE_SUFFIX .efi)
set(CMAKE_C_OUTPUT_EXTENSION .obj)
set(CMAKE_CXX_OUTPUT_EXTENSION .obj)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
