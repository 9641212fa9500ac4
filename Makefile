# Thin front for the CMake presets. `make demo` runs the main job, `make check`
# runs every test; both install what is missing and build first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PRESETS_CHECK := default asan

.PHONY: all deps demo check build-% test-% clean

all: build-default

deps:
	@scripts/install-deps.sh build

build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

test-%: build-%
	@ctest --preset $* -j $(JOBS)

demo: build-default
	@build/default/examples/peq_example_host

check: deps
	@scripts/check.sh $(PRESETS_CHECK)

clean:
	rm -rf build
