# Thin front for the CMake presets. `make demo` runs the main job, `make check`
# runs every test; both install what is missing and build first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PRESETS_CHECK := default asan tsan arm1136 i686
FUZZ_SECONDS ?= 60

.PHONY: all deps demo check fuzz build-% test-% clean

all: build-default

deps:
	@scripts/install-deps.sh build tool

build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

test-%: build-%
	@ctest --preset $* -j $(JOBS)

# The tool's demo: a test signal through a scene, the equalized WAV and its
# response plot, all in ./peq-demo/.
demo: build-default
	@build/default/tools/peq/peq demo --dir peq-demo

# Every preset's suite (host, sanitizers, ARMv6 under qemu, 32-bit x86),
# then a bounded fuzz run.
check:
	@scripts/install-deps.sh build tool cross fuzz hosts math
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/check.sh $(PRESETS_CHECK)

fuzz:
	@scripts/install-deps.sh build fuzz
	@scripts/fuzz.sh $(or $(SECONDS),600)

clean:
	rm -rf build
