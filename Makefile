# `make run` builds and starts chroma80; `make test` (for contributors) builds and runs every test.
# Both install the Debian packages they need first.
.PHONY: run test build web image install uninstall deb deps-build deps-package deps-test deps-web
.PHONY: deps-image bench
.PHONY: format format-check

run: build
	./build/release/chroma80 $(ARGS)

build: deps-build
	cmake --preset release >/dev/null
	cmake --build --preset release

# `make install` puts chroma80, its manual page, desktop entry and icon under /usr/local;
# `make deb` makes chroma80_VERSION_ARCH.deb here, for `sudo apt install ./chroma80_*.deb`.
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

install: build
	$(SUDO) cmake --install build/release

uninstall:
	$(SUDO) xargs -d '\n' rm -f < build/release/install_manifest.txt
	grep /chroma80/ build/release/install_manifest.txt | xargs -d '\n' -n1 dirname | sort -u | \
	  $(SUDO) xargs -d '\n' rmdir --ignore-fail-on-non-empty

deb: deps-package
	cmake --preset release >/dev/null
	cmake --build --preset release
	rm -rf build/package
	cd build/release && cpack -B ../package >/dev/null
	cp build/package/chroma80_*.deb .
	@echo "Made $$(ls build/package/*.deb | xargs -n1 basename); install it with: sudo apt install ./$$(ls build/package/*.deb | xargs -n1 basename)"

# The web page, one self-contained file: build/web/chroma80.html.
web: deps-web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S platform/web -B build/web -G Ninja >/dev/null
	cmake --build build/web

# The boot image, build/image/chroma80.iso: for a USB stick (dd) or a CD, BIOS or UEFI PCs, with
# Secure Boot on or off. A static chroma80 without SDL, Debian's kernel, shim and signed GRUB.
image: deps-image
	cmake --preset static >/dev/null
	cmake --build --preset static
	./scripts/make-image.sh build/static build/image

# GCC with AddressSanitizer/UBSan runs every test; GCC with ThreadSanitizer the threaded ones; clang
# with AddressSanitizer/UBSan the unit tests and the fuzzers (10 s each; scripts/fuzz.sh runs one
# for longer). Each on every core, with the reasons of skipped tests listed after. The boot tests
# boot the image that make image writes.
test: deps-test format-check web image
	cmake --preset asan-ubsan >/dev/null
	cmake --build --preset asan-ubsan
	./scripts/ctest.sh asan-ubsan
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan
	./scripts/ctest.sh tsan
	cmake --preset clang-asan-ubsan >/dev/null
	cmake --build --preset clang-asan-ubsan
	./scripts/ctest.sh clang-asan-ubsan

bench: deps-test
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHROMA80_TESTS=OFF >/dev/null
	cmake --build build/bench --target chroma80_bench chroma80_terminal_bench
	./build/bench/bench/chroma80_bench
	./build/bench/bench/chroma80_terminal_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

deps-build:
	./scripts/install-deps.sh build

deps-package:
	./scripts/install-deps.sh package

deps-test:
	./scripts/install-deps.sh test

deps-web:
	./scripts/install-deps.sh web

deps-image:
	./scripts/install-deps.sh image
