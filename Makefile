# The two commands of the README, and a few helpers.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
SANITIZE_BUILD ?= build-asan

.PHONY: all deps configure build run test bench format clean \
	fuzz fuzz-build test-sanitize sanitize-build

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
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

# Builds only what those tests run: each test is the program of its name.
sanitize-build: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
		-DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DWEBTAVRIN_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target \
		$$(cd $(SANITIZE_BUILD) && ctest -N -LE browser | sed -n 's/^ *Test *#[0-9]*: //p')

bench: build
	bench/run-all $(BUILD)

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
