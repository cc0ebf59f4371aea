# Quick start: `make run` builds and starts chroma80, `make test` builds and runs every test.
# Both install the Debian packages they need first.
.PHONY: run test build deps-build deps-test bench format

run: build
	./build/release/chroma80 $(ARGS)

build: deps-build
	cmake --preset release >/dev/null
	cmake --build --preset release

test: deps-test
	cmake --preset asan-ubsan >/dev/null
	cmake --build --preset asan-ubsan
	ctest --preset asan-ubsan -j2
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan
	ctest --preset tsan

bench: deps-test
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHROMA80_TESTS=OFF >/dev/null
	cmake --build build/bench --target chroma80_bench
	./build/bench/bench/chroma80_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

deps-build:
	./scripts/install-deps.sh build

deps-test:
	./scripts/install-deps.sh test
