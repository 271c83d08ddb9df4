# SPDX-License-Identifier: GPL-3.0-or-later
# make run   - install dependencies, build (Release) and start Tarnwick
# make test  - install dependencies, build and run every test
# make bench - build and run the benchmarks
# make package - build a Debian package (build-package/tarnwick_*.deb)
# make fuzz  - build the store's fuzz target (clang, libFuzzer); make fuzz-run runs it
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench package fuzz fuzz-run format clean

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/tarnwick

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	bash bench/run $(BUILD)-bench

# Built with debug symbols (split into tarnwick-dbgsym) and Debian's hardening flags; lintian
# fails the target on an error.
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
	lintian --fail-on error --info $(BUILD)-package/tarnwick_*.deb $(BUILD)-package/tarnwick-dbgsym_*.ddeb

FUZZ_SECONDS ?= 600
fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_store

fuzz-run: fuzz
	mkdir -p $(BUILD)-fuzz/corpus
	$(BUILD)-fuzz/bin/fuzz_store -max_total_time=$(FUZZ_SECONDS) -max_len=70000 -rss_limit_mb=2048 $(BUILD)-fuzz/corpus fuzz/seeds

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format-14 -i

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-package
