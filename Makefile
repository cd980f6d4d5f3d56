# The two everyday commands: `make demo` and `make test`.  Both install what a
# fresh machine lacks (scripts/setup.sh) and build everything first.
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN32 := build/win32
WIN64 := build/win64

VERSION := $(shell cat VERSION)
# make install: PREFIX and DESTDIR as usual; the files come from DIST.
PREFIX ?= /usr/local
DESTDIR ?=
DIST ?= dist
# What `make install` writes below $(DESTDIR)$(PREFIX), and all that
# `make uninstall` removes.  sfxpack finds the stubs in ../share/sfx from bin/.
INSTALLED := bin/sfxpack share/sfx/sfxstub32.exe share/sfx/sfxstub64.exe share/man/man1/sfxpack.1

.PHONY: all deps build demo test test-release bench fuzz size cover clean install uninstall release

all: build

deps:
	@bash scripts/setup.sh

build: deps
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(NATIVE) -j $(JOBS)
	cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
	cmake --build $(WIN32) -j $(JOBS)
	cmake -S . -B $(WIN64) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
	cmake --build $(WIN64) -j $(JOBS)
	@mkdir -p dist
	cp $(WIN32)/sfxstub32.exe $(WIN64)/sfxstub64.exe dist/
	cp $(NATIVE)/tools/sfxpack/sfxpack $(NATIVE)/tools/sfxpack/sfxpack.1 $(WIN64)/tools/sfxpack/sfxpack.exe dist/
	@ls -l dist/sfxstub32.exe dist/sfxstub64.exe

demo: build
	bash scripts/demo.sh

test: build
	bash scripts/test.sh

# Every end-to-end case against the 32-bit release in the emulated guest.
test-release: build
	bash scripts/test.sh release

bench: build
	bash scripts/bench.sh

# A fuzz campaign: FUZZ_TARGET (header, zipdir, paths, inflate, lzma, resources or all) for FUZZ_SECONDS each.
FUZZ_TARGET ?= all
FUZZ_SECONDS ?= 60
fuzz: build
	bash scripts/fuzz.sh --no-build $(FUZZ_TARGET) $(FUZZ_SECONDS)

size: build
	bash scripts/size.sh

# Line and branch coverage of the portable core from the unit tests and the
# fuzz seeds (a build of its own, build/cover).
cover: deps
	JOBS=$(JOBS) bash scripts/cover.sh

install: build
	install -D -m 755 $(DIST)/sfxpack $(DESTDIR)$(PREFIX)/bin/sfxpack
	install -D -m 644 -t $(DESTDIR)$(PREFIX)/share/sfx $(DIST)/sfxstub32.exe $(DIST)/sfxstub64.exe
	install -D -m 644 $(DIST)/sfxpack.1 $(DESTDIR)$(PREFIX)/share/man/man1/sfxpack.1

uninstall:
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/,$(INSTALLED))
	rmdir --ignore-fail-on-non-empty $(DESTDIR)$(PREFIX)/share/sfx 2>/dev/null || true

# dist/sfx-VERSION-windows.zip, -setup.exe and -linux-x86_64.tar.gz, the same
# bytes from every build of one commit (scripts/release.py).  The Windows zip
# needs the Windows build of sfxpack in $(DIST)/sfxpack.exe.
release: build
	@test -f $(DIST)/sfxpack.exe || { echo "make release: $(DIST)/sfxpack.exe is missing: the Windows zip ships the Windows build of sfxpack; build it into $(DIST)/ first" >&2; exit 1; }
	python3 scripts/release.py --dist $(DIST) --source . --out $(DIST) --version $(VERSION)

clean:
	rm -rf build dist
