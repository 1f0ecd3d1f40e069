# The front door: each target installs what it needs, configures, builds and goes.
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 60

.PHONY: all deps run test test-dev test-asan test-windows check-threads bench fuzz check-memory screenshot format clean

all: test

deps:
	@scripts/install-deps

# Builds the optimised program and starts the window in the folder of example files.
run: deps
	cmake --preset release
	cmake --build --preset release --target recipe-converter -j $(JOBS)
	cd examples && ../build-release/app/recipe-converter

test: deps
	$(MAKE) test-dev
	$(MAKE) test-asan

test-dev test-asan: test-%:
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

# The engine and recipe-convert built for Windows with MinGW-w64, their tests and the golden
# cases run under Wine.
test-windows:
	@scripts/install-deps windows
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS)

# The engine's tests and the golden cases under the thread sanitizer: a run converts on several
# threads.
check-threads: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	build-release/bench/recipe_bench $(BENCH_ARGS)
	build-release/bench/window_bench $(BENCH_ARGS)

# Each fuzz target for FUZZ_SECONDS; fails on any finding.
fuzz:
	@scripts/install-deps fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run $(FUZZ_SECONDS)

# The engine tests under valgrind's memcheck.
check-memory:
	@scripts/install-deps memory
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS) --target engine_tests
	valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
	  --suppressions=tests/valgrind.supp \
	  --trace-children=no --child-silent-after-fork=yes build-dev/tests/engine_tests --gtest_brief=1

screenshot:
	scripts/screenshot

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build-dev build-asan build-tsan build-release build-fuzz build-windows
