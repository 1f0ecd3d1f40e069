# The front door: each target installs what it needs, configures, builds and goes.
JOBS ?= $(shell nproc)

.PHONY: all deps test test-dev test-asan bench format clean

all: test

deps:
	@scripts/install-deps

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

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build-dev build-asan build-release
