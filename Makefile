# The two commands of the README, and a few helpers.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# CI builds with warnings as errors; a developer's build only shows them.
ifeq ($(CI),true)
WERROR = -DWEBTAVRIN_WERROR=ON
endif

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
SANITIZE_BUILD ?= build-asan

.PHONY: all deps configure build programs run test bench format format-check clean \
	fuzz fuzz-build test-sanitize sanitize-build package

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(WERROR) >/dev/null

# Everything: the programs, the tests, the benchmarks.
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what the program needs to run: the programs, their instructions pages, help and profiles.
programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target webtavrin webtavrin-harvest webtavrin-render

run: programs
	$(BUILD)/bin/webtavrin

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang), each run FUZZ_SECONDS on its seeds: see fuzz/run.
fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run $(FUZZ_BUILD)

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
		-DWEBTAVRIN_BUILD_FUZZ=ON -DWEBTAVRIN_BUILD_TESTS=OFF -DWEBTAVRIN_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

# The tests that do not start the browser, under AddressSanitizer and UndefinedBehaviorSanitizer.
# Debug keeps Qt's and our assertions; -O1 keeps the build and the run short.
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer
test-sanitize: sanitize-build
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=detect_leaks=1:strict_init_order=1 \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest -LE browser --output-on-failure -j $(JOBS)

# Builds only what those tests run: each test is the program of its name (the checks of the
# sources, labelled check, build nothing).
sanitize-build: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
		-DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DWEBTAVRIN_BUILD_BENCH=OFF $(WERROR) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target \
		$$(cd $(SANITIZE_BUILD) && ctest -N -LE 'browser|check' | sed -n 's/^ *Test *#[0-9]*: //p')

# The Debian package of the program, $(BUILD)/webtavrin_<version>_<arch>.deb (see packaging/).
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	bench/run-all $(BUILD)

# Every C++ file of the project, as clang-format (the root's .clang-format) writes it.
FORMAT_FILES = git ls-files -- '*.cpp' '*.h'
format: deps
	$(FORMAT_FILES) | xargs clang-format -i

format-check: deps
	@$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD)
