# SPDX-License-Identifier: GPL-3.0-or-later
# make run   - install dependencies, build (Release) and start Tarnwick
# make test  - install dependencies, build and run every test (warnings are errors)
# make test-sanitize - the same suite built with AddressSanitizer and UBSan in build-asan/
# make bench - build and run the benchmarks
# make bench-build - only build them (CI does, so that a change cannot leave them broken)
# make package - build a Debian package (build-package/tarnwick_*.deb)
# make fuzz  - build the store's fuzz target (clang, libFuzzer); make fuzz-run runs it,
#              make fuzz-ci runs it for a fixed number of inputs from a fixed seed
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
# ON for make test, make bench(-build) and CI, so a new warning fails the build there;
# WERROR=OFF make ... turns it off.
WERROR ?= ON

.PHONY: all deps configure build run test test-sanitize bench bench-build package fuzz fuzz-run fuzz-ci format clean

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/tarnwick

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer; the first fault a test
# trips ends it with the report. The environment the tests and their child processes run with is
# set in cmake/TarnwickTest.cmake.
test-sanitize: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=ON -DTARNWICK_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS)

bench-build: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=ON -DTARNWICK_WERROR=$(WERROR)
	cmake --build $(BUILD)-bench -j $(JOBS)

bench: bench-build
	bash bench/run $(BUILD)-bench

# Built with debug symbols (split into tarnwick-dbgsym) and Debian's hardening flags. The target
# fails on any lintian tag, pedantic and informational ones too, but those the package's overrides
# justify (debian/tarnwick.lintian-overrides, each with its reason), and on an override that no
# longer matches; also on a long description line that apt show would print verbatim, and on a
# documentation folder without the README, the upstream changelog or the copyright.
package: deps
	bash scripts/install-deps --package
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(BUILD)-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DTARNWICK_BUILD_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(BUILD)-package -j $(JOBS)
	rm -f $(BUILD)-package/tarnwick*.deb $(BUILD)-package/tarnwick*.ddeb
	cd $(BUILD)-package && cpack
	bash scripts/fix-deb $(BUILD)-package/tarnwick_*.deb
	bash scripts/fix-dbgsym $(BUILD)-package/tarnwick-dbgsym_*.ddeb tarnwick
	lintian --pedantic --display-info --info --fail-on error,warning,info,pedantic \
	  $(BUILD)-package/tarnwick_*.deb $(BUILD)-package/tarnwick-dbgsym_*.ddeb
	if dpkg-deb -f $(BUILD)-package/tarnwick_*.deb Description | grep -n '^  '; then \
	  echo "package: apt show prints these description lines verbatim"; exit 1; fi
	for f in README.md.gz changelog.gz copyright; do \
	  dpkg-deb -c $(BUILD)-package/tarnwick_*.deb | grep " \./usr/share/doc/tarnwick/$$f$$" >/dev/null || \
	    { echo "package: no /usr/share/doc/tarnwick/$$f"; exit 1; }; \
	done

FUZZ_SECONDS ?= 600
fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_FUZZ=ON -DTARNWICK_WERROR=$(WERROR)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_store

fuzz-run: fuzz
	mkdir -p $(BUILD)-fuzz/corpus
	$(BUILD)-fuzz/bin/fuzz_store -max_total_time=$(FUZZ_SECONDS) -max_len=70000 -rss_limit_mb=2048 $(BUILD)-fuzz/corpus fuzz/seeds

# A short run that gives the same inputs every time: it starts from the seeds alone (new inputs go
# to an emptied folder, never into fuzz/seeds) with a fixed seed for the mutations and a fixed count,
# so a failure in CI repeats on any machine. A failing input is kept in $(BUILD)-fuzz/.
FUZZ_RUNS ?= 20000
FUZZ_SEED ?= 1
# The target's folder goes on the RAM disk where there is one: every save flushes its files.
fuzz-ci: fuzz
	rm -rf $(BUILD)-fuzz/ci-corpus && mkdir -p $(BUILD)-fuzz/ci-corpus
	tmp=$$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d) && \
	  TMPDIR=$$tmp $(BUILD)-fuzz/bin/fuzz_store -runs=$(FUZZ_RUNS) -seed=$(FUZZ_SEED) -max_len=70000 \
	    -rss_limit_mb=2048 -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/ci-corpus fuzz/seeds; \
	  status=$$?; rm -rf "$$tmp"; exit $$status

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format-14 -i

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-package
