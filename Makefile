# The front door: each target installs what it needs, configures, builds and goes.
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 60

.PHONY: all deps run test test-dev test-asan test-windows windows check-threads package bench \
	bench-windows web test-web bench-web fuzz check-memory screenshot screenshot-windows format clean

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

# The engine, recipe-convert and the native window built for Windows with MinGW-w64: the engine's
# tests, the golden cases, recipe-convert's tests and the window's tests run under Wine. The
# window's tests need an X display, and so does the build, which lists the tests through Wine: both
# run on a virtual display of their own. The test preset runs a failed test once more (Wine now
# and then ends a test process at once, with no output).
test-windows:
	@scripts/install-deps windows
	cmake --preset windows
	scripts/with-display build-windows sh -c \
	  'cmake --build --preset windows -j $(JOBS) && ctest --preset windows -j $(JOBS)'

# The optimised programs for Windows: build-windows-release/app/recipe-converter.exe and
# build-windows-release/cli/recipe-convert.exe, each one file that needs nothing beside it.
windows:
	@scripts/install-deps windows
	cmake --preset windows-release
	cmake --build --preset windows-release --target recipe-converter recipe-convert -j $(JOBS)
	@echo "built build-windows-release/app/recipe-converter.exe and build-windows-release/cli/recipe-convert.exe"

# The engine's tests and the golden cases under the thread sanitizer: a run converts on several
# threads.
check-threads: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# The .deb of the optimised build, checked (lintian, an install into a scratch root, both
# programs' --version), and the .zip of the Windows executables.
package: deps
	@scripts/install-deps package windows
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	cd build-release && cpack -G DEB
	scripts/check-package build-release/recipe-converter_*_amd64.deb
	cmake --preset windows-release
	cmake --build --preset windows-release -j $(JOBS)
	cd build-windows-release && cpack -G ZIP

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	build-release/bench/recipe_bench $(BENCH_ARGS)
	build-release/bench/window_bench $(BENCH_ARGS)

# The native window's timings under Wine, on a virtual display.
bench-windows:
	@scripts/install-deps windows
	cmake --preset windows-release
	cmake --build --preset windows-release --target win32_window_bench -j $(JOBS)
	scripts/with-display build-windows-release \
	  scripts/wine-run build-windows-release/bench/win32_window_bench.exe

# The page: build-web/site/ (index.html, page.js, style.css, recipe-converter.js and .wasm), which
# any static host serves as it is, e.g. python3 -m http.server --directory build-web/site.
web:
	@scripts/install-deps web
	cmake --preset web
	cmake --build --preset web --target recipe_site -j $(JOBS)
	@echo "built build-web/site/"

# The engine's tests and the golden cases built for WebAssembly and run under node; then the page in
# headless Chromium, its CP949 table checked against the native build's decoding (made by the dev
# build's code_page_table).
test-web:
	@scripts/install-deps web
	cmake --preset web
	cmake --build --preset web -j $(JOBS)
	ctest --preset web -j $(JOBS)
	cmake --preset dev
	cmake --build --preset dev --target code_page_table -j $(JOBS)
	build-dev/tests/code_page_table CP949 > build-web/cp949.table
	RECIPE_CP949_TABLE=build-web/cp949.table node --test tests/web/page_test.mjs

# A mixed file of BENCH_RECIPES recipes converted as the page converts it: natively on one thread
# (over the page's file system, and over the system's files), in WebAssembly under node, and in the
# page's worker in headless Chromium, with the page's start, pauses, memory and the module's size.
BENCH_RECIPES ?= 1000000
bench-web:
	@scripts/install-deps web
	cmake --preset release
	cmake --build --preset release --target web_bench -j $(JOBS)
	cmake --preset web
	cmake --build --preset web --target recipe_site web_bench -j $(JOBS)
	build-release/tests/web/web_bench write build-web/bench-data $(BENCH_RECIPES)
	@echo "native, one thread, the page's file system:"; \
	  build-release/tests/web/web_bench run build-web/bench-data memory
	@echo "native, one thread, the system's files:"; \
	  build-release/tests/web/web_bench run build-web/bench-data files
	@echo "WebAssembly under node, the page's file system:"; \
	  cd build-web && node --no-experimental-fetch tests/web/web_bench.js run bench-data memory
	RECIPE_BENCH_RUNS=5 node tests/web/bench.mjs build-web/bench-data build-release/tests/web/web_bench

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

screenshot-windows:
	scripts/screenshot-windows

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build-dev build-asan build-tsan build-release build-fuzz build-windows \
	  build-windows-release build-web
