# Thin front for the CMake presets. `make demo` runs the main job, `make check`
# runs every test; like every target here, both install what they build needs
# (scripts/install-deps.sh, only the packages that are absent) and build first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PRESETS_CHECK := default asan tsan arm1136 i686
FUZZ_SECONDS ?= 60

# The package groups each preset's configure and build need. `tool` is the
# library and the peq tool alone; the test presets build the tests too, which
# need GNU MPFR on the host and the programs the tool's tests measure with;
# `release` builds the benchmarks and the tool.
DEPS_tool    := build tool
DEPS_default := build tool tooltests math python
DEPS_asan    := build tool tooltests math python
DEPS_tsan    := build math
DEPS_release := build tool bench python
DEPS_arm1136 := build cross
DEPS_i686    := build cross
DEPS_fuzz    := build fuzz

.PHONY: all demo check fuzz bench verify-math deb web web-serve build-% test-% clean

all: build-default

build-%:
	@scripts/install-deps.sh $(or $(DEPS_$*),build tool math)
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

test-%: build-%
	@ctest --preset $* -j $(JOBS)

# The tool's demo: a test signal through a scene, the equalized WAV and its
# response plot, all in ./peq-demo/. Only the library and the tool are built.
demo: build-tool
	@build/tool/tools/peq/peq demo --dir peq-demo

# Every preset's suite (host, sanitizers, ARMv6 under qemu, 32-bit x86),
# then a bounded fuzz run. Here every test's packages are installed and
# required: a missing one fails the configure, it never skips tests.
check:
	@scripts/install-deps.sh build tool tooltests cross fuzz hosts math python web
	@JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/check.sh $(PRESETS_CHECK)

fuzz:
	@scripts/install-deps.sh $(DEPS_fuzz)
	@JOBS=$(JOBS) scripts/fuzz.sh $(or $(SECONDS),600)

# The tuning page: the library, the host kit, the settings library and the
# facade built with Emscripten into build/web/web/dist/ (the page, its
# script and style, the .wasm); web-serve serves that folder on
# http://127.0.0.1:$(WEB_PORT)/.
WEB_PORT ?= 8734
web:
	@scripts/install-deps.sh build web
	@cmake --preset web >/dev/null
	@cmake --build --preset web -j $(JOBS)
	@echo "web: build/web/web/dist/index.html (make web-serve, then http://127.0.0.1:$(WEB_PORT)/)"

web-serve: web
	@cd build/web/web/dist && python3 -m http.server --bind 127.0.0.1 $(WEB_PORT)

# Benchmarks of the release build: the frame paths against the C reference
# in the same run, the gain stage and band design, `peq process` on a whole
# file against ffmpeg and sox (when the tool builds), the ARMv6 instruction
# counts, the settings library's import conversion and target fit, one band
# design and the design functions against the C library's, and the Python
# module's peq.process on a whole array against the tool; JSON in
# build/bench/, then a summary. Only the benchmark and tool
# targets are built, not the test suite.
bench:
	@scripts/install-deps.sh $(DEPS_release)
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target peq_bench peq_design_bench
	@cmake --build --preset release -j $(JOBS) --target peq_tool peq_settings_bench peq_python >/dev/null 2>&1 || \
	  echo "bench: the peq tool did not build; the whole-file comparison is skipped"
	@JOBS=$(JOBS) bench/run.sh build/release build/bench

# The long sweep of the design functions against GNU MPFR (every gain, the
# common rates up to 192 kHz, ten times the random counts), the golden
# records and their reproduction from MPFR, in the default preset.
verify-math:
	@scripts/install-deps.sh $(DEPS_default)
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) \
	  --target crmath_mpfr_test crmath_test design_golden_test gen_design_golden
	@PEQ_MATH_SWEEP=full ctest --preset default -j $(JOBS) \
	  -R '^(DesignMath|GoldenRecords|no_fma)\.|VersusMpfr|design_golden_reproducible'

# The Debian packages in build/deb/ (scripts/deb-build.sh), with the test
# suite unless DEB_BUILD_OPTIONS=nocheck; ARCH=armel: the library, -dev and
# conformance packages for the ARMv6 device, in build/deb-armel/.
deb:
	@JOBS=$(JOBS) scripts/deb-build.sh $(ARCH)

clean:
	rm -rf build
