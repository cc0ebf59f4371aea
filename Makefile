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

# Builds are reproducible: the time stamps they write (the package's files, the image's trees) are
# the last commit's time, unless SOURCE_DATE_EPOCH says otherwise (outside git: the changelog's
# date for the package, the time of the build for the image).
SOURCE_DATE_EPOCH ?= $(shell git -C $(CURDIR) log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

# `make install` puts chroma80, its manual page, desktop entry, icon and web page under /usr/local
# (or DESTDIR) and notes each file it put in a manifest of its own, which `make uninstall` follows:
# whatever is built in between cannot change it. The web page goes in where it has been built
# (make web) or where Emscripten is there to build it; without either it is left out, saying so.
# `make deb` makes chroma80_VERSION_ARCH.deb here with dpkg-buildpackage, from a copy of this tree
# in DEB_DIR (what git tracks, with changes not yet committed). Root is needed only to install
# outside DESTDIR: as root, or through sudo where there is one.
RELEASE_DIR ?= build/release
DEB_DIR ?= build/deb
DEB_OUT ?= .
INSTALLED ?= build/installed-files.txt
WEB_PAGE ?= $(CURDIR)/build/web/chroma80.html
AS_ROOT := $(if $(DESTDIR),,./scripts/as-root.sh)

install: deps-build
	@if command -v emcc >/dev/null; then $(MAKE) --no-print-directory web; \
	  elif [ ! -f $(WEB_PAGE) ]; then \
	    echo "make install: the web page is left out (it is not built, and there is no emcc: make web builds it)"; fi
	cmake --preset release -B $(RELEASE_DIR) \
	  -DCHROMA80_WEB_PAGE=$$([ -f $(WEB_PAGE) ] && echo $(WEB_PAGE)) $(CMAKE_ARGS) >/dev/null
	cmake --build $(RELEASE_DIR)
	$(AS_ROOT) cmake --install $(RELEASE_DIR)
	mkdir -p $(dir $(INSTALLED))
	sed 's|^|$(DESTDIR)|' $(RELEASE_DIR)/install_manifest.txt | cat - $(wildcard $(INSTALLED)) | \
	  sort -u > $(INSTALLED).new
	mv $(INSTALLED).new $(INSTALLED)

# Root only where a file's directory is not the user's to change (a DESTDIR install is).
uninstall:
	@[ -f $(INSTALLED) ] || { echo "make uninstall: nothing to remove ($(INSTALLED) lists what make install put)"; exit 0; }; \
	  set -e; \
	  root=$$(xargs -d '\n' -n1 dirname < $(INSTALLED) | sort -u | \
	    while read -r dir; do [ -w "$$dir" ] || { echo ./scripts/as-root.sh; break; }; done); \
	  xargs -d '\n' $$root rm -f < $(INSTALLED); \
	  grep /chroma80/ $(INSTALLED) | xargs -r -d '\n' -n1 dirname | sort -u | \
	    xargs -r -d '\n' $$root rmdir --ignore-fail-on-non-empty; \
	  rm -f $(INSTALLED); \
	  echo "Removed what make install put"

DEB_JOBS ?= auto
deb: deps-package
	rm -rf $(DEB_DIR)
	mkdir -p $(DEB_DIR)/chroma80
	if git ls-files --error-unmatch Makefile >/dev/null 2>&1; then \
	  git ls-files -z --cached --others --exclude-standard | \
	    xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' sh | \
	    tar -c --null -T - | tar -x -C $(DEB_DIR)/chroma80; \
	else tar -c --exclude=./build . | tar -x -C $(DEB_DIR)/chroma80; fi
	cd $(DEB_DIR)/chroma80 && dpkg-buildpackage -us -uc -b -J$(DEB_JOBS) >../build.log 2>&1 || \
	  { tail -30 ../build.log; echo "make deb: dpkg-buildpackage failed; $(DEB_DIR)/build.log has it all"; exit 1; }
	cp $(DEB_DIR)/chroma80_*.deb $(DEB_OUT)
	@deb=$$(cd $(DEB_DIR) && ls chroma80_*.deb); \
	  echo "Made $$deb; install it as root with: apt install ./$$deb (or: sudo apt install ./$$deb)"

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
# boot the image that make image writes. Then optimised builds with both compilers, warnings as
# errors, and the reproducibility check.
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
	# Address-space and stack limits cannot apply to a sanitized build: a plain build of the
	# binary runs the tests that set them (they skip, saying so, in the builds above).
	cmake --preset debug >/dev/null
	cmake --build --preset debug --target chroma80 chroma80_fault_tests
	./build/debug/tests/chroma80_fault_tests --gtest_filter='HostileFiles.*'
	# GCC and clang optimise (-O2) with every warning an error: warnings only optimisation finds.
	cmake --preset release-werror >/dev/null
	cmake --build --preset release-werror
	cmake --preset clang-release-werror >/dev/null
	cmake --build --preset clang-release-werror
	# The package, the image and the web page built twice, in two clones, and compared.
	./tests/reproducible_test.sh $(CURDIR) build/reproducible

bench: deps-test web
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHROMA80_TESTS=OFF >/dev/null
	cmake --build build/bench --target chroma80_bench chroma80_terminal_bench chroma80_console_bench
	./build/bench/bench/chroma80_bench
	./build/bench/bench/chroma80_terminal_bench
	./build/bench/bench/chroma80_console_bench
	cmake --build build/bench --target chroma80
	bash bench/png_peers.sh build/bench/chroma80
	bash tests/web/install_packages.sh build/bench/web >/dev/null
	NODE_PATH=build/bench/web/node_modules CHROMA80_BENCH_ROUNDS=$${CHROMA80_BENCH_ROUNDS:-5} \
	  node bench/web_cost.cjs build/web/chroma80.html 15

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
