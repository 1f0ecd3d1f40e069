# The front door: each target installs what it needs, configures, builds and goes.
JOBS ?= $(shell nproc)

.PHONY: all deps run test test-dev test-asan bench screenshot format clean

all: test

deps:
	@scripts/install-deps

# Builds the optimised program and starts the window.
run: deps
	cmake --preset release
	cmake --build --preset release --target recipe-converter -j $(JOBS)
	build-release/app/recipe-converter

test: deps
	$(MAKE) test-dev
	$(MAKE) test-asan

test-dev test-asan: test-%:
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	build-release/bench/recipe_bench $(BENCH_ARGS)
	build-release/bench/window_bench $(BENCH_ARGS)

screenshot:
	scripts/screenshot

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build-dev build-asan build-release
