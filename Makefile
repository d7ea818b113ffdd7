# The README's commands. Everything builds into build/ inside the checkout.
#   make        install what is missing, build the host tree and the UEFI images
#               (x64 in build/uefi-x64, AArch64 in build/uefi-aa64)
#   make check  build, then run every test (host under ASan+UBSan, then firmware),
#               every fuzz target briefly over its seeds, and build the release
#               (both UEFI presets and the boot media) a second time to prove
#               it comes out byte for byte the same
#   make dist   write the release to build/dist: per architecture (x64/,
#               aa64/) the tool, what ships beside it and SHA256SUMS; and the
#               boot media TolvekSata-usb.img and TolvekSata.iso
#   make demo   run the tool's main job in firmware against the simulated controller

.PHONY: all deps host host-asan host-runners uefi fuzz dist check demo clean

# Job counts from the cores this machine gives us (tools/jobs says how);
# CMAKE_BUILD_PARALLEL_LEVEL or CTEST_PARALLEL_LEVEL set in the environment win.
CMAKE_BUILD_PARALLEL_LEVEL ?= $(shell tools/jobs build 2>/dev/null)
CTEST_PARALLEL_LEVEL ?= $(shell tools/jobs test 2>/dev/null)
export CMAKE_BUILD_PARALLEL_LEVEL

all: deps host uefi

deps:
	@tools/install-deps

host: host-asan
	@cmake --preset host-debug >/dev/null
	@cmake --build --preset host-debug

# Everything the tests need: the whole tree under the sanitizers.
host-asan: deps
	@cmake --preset host-asan >/dev/null
	@cmake --build --preset host-asan

# The runners of the debug build alone: make check runs no test of that
# build, and the README's commands name its tolvek-host and capture-host.
host-runners: host-asan
	@cmake --preset host-debug >/dev/null
	@cmake --build --preset host-debug --target tolvek-host capture-host

uefi: deps
	@cmake --preset uefi-x64 >/dev/null
	@cmake --build --preset uefi-x64
	@cmake --preset uefi-aa64 >/dev/null
	@cmake --build --preset uefi-aa64

# The libFuzzer targets alone (clang), not the whole tree a second time.
fuzz: deps
	@cmake --preset host-fuzz >/dev/null
	@cmake --build --preset host-fuzz --target fuzz_targets

# Emptied first, so build/dist holds exactly this release.
dist: uefi
	@rm -rf build/dist
	@cmake --build --preset uefi-x64 --target dist
	@cmake --build --preset uefi-aa64 --target dist
	@tools/make-media --dist build/dist

check: host-runners uefi fuzz dist
	@tools/check-reproducible --dist
	@ctest --preset host-asan -j $(CTEST_PARALLEL_LEVEL)
	@ctest --preset host-fuzz -j $(CTEST_PARALLEL_LEVEL)

demo: all
	@tools/demo

clean:
	rm -rf build
