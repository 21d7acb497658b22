# The two commands a newcomer needs: `make run` and `make check`.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps configure build run check bench clean screenshot sanitize-check fuzz package

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-desktop.sh $(BUILD)

check: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The Debian package, in $(BUILD)/package/; install it with
# `apt install ./$(BUILD)/package/varnel_*.deb`.
package: build
	@cd $(BUILD) && cpack -G DEB --config CPackConfig.cmake >/dev/null
	@ls $(BUILD)/package/varnel_*.deb

# Robustness: the sample and hostile PDFs under AddressSanitizer and
# UndefinedBehaviorSanitizer (a tree of its own), and the fuzzers for a
# bounded time each (clang, libFuzzer).
SANITIZE_BUILD ?= build-asan
FUZZ_BUILD     ?= build-fuzz
FUZZ_SECONDS   ?= 600

sanitize-check: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target wordmill pdf2swf
	@cd $(SANITIZE_BUILD) && ctest --output-on-failure -L sanitize $(CTEST_ARGS)

fuzz: build
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVARNEL_SANITIZE=ON -DVARNEL_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target wordmill_fuzzer pdf2swf_fuzzer
	@RELEASE_BIN=$(abspath $(BUILD))/bin bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The desktop window under Xvfb: PNGs in $(BUILD)/tests/desktop/screenshots/.
screenshot: build
	@cd $(BUILD) && ctest --output-on-failure -R desktop_screenshot

bench: build
	@bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
