# blockwell: make run plays; make test runs the tests of the native build; make help lists every
# target, each with the `## ` line above its rule, and .ci/run runs every check.
BUILD := build
MAKEFLAGS += --no-print-directory
XVFB := tests/e2e/with-xvfb
# A screen that holds the window three times enlarged, with a frame.
TALL_SCREEN := XVFB_SCREEN=1280x1200x24
# A 4K screen, for the window sized to full screen on it.
UHD_SCREEN := XVFB_SCREEN=3840x2160x24
NEEDS := all

.PHONY: help all build run test setup bench package package-test check-hard fuzz demo screenshot clean
.PHONY: windows windows-libraries test-windows bench-windows
.PHONY: arm64 arm64-build test-arm64 bench-arm64 release release-test
.PHONY: web run-web test-web bench-web test-debian test-setup test-newcomer-web portable test-portable

ARM64 := $(BUILD)/arm64
# The arm64 Allegro development files live in a folder of their own, found by the arm64 pkg-config.
ARM64_PKG_CONFIG := PKG_CONFIG_PATH=$(CURDIR)/$(ARM64)/sysroot/usr/lib/aarch64-linux-gnu/pkgconfig

## Builds the game, its tools and tests (the default).
all: build

## Lists the targets, each with the line above its rule that starts with "## ".
help:
	@echo "make TARGET, where TARGET is one of:"
	@awk '/^## / { line = substr($$0, 4); next } /^#/ { next } \
	  /^[a-z0-9-]+:/ && line != "" { printf "  %-18s %s\n", substr($$0, 1, index($$0, ":") - 1), line } \
	  { line = "" }' $(firstword $(MAKEFILE_LIST))
	@echo ".ci/run runs:" $$(sed -n 's/^beside \(.*\) &$$/\1/p; s/^make //p' .ci/run) | fold -s -w 100

## Installs with apt what the build and tests need (NEEDS=GROUP for another group).
setup:
	@scripts/setup $(NEEDS)

## Builds the game, the replay tool, the tests and the benchmarks in build/.
build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOCKWELL_TESTS=$(if $(filter play,$(NEEDS)),OFF,ON) >/dev/null
	@cmake --build $(BUILD) -j2

## Installs what playing needs, builds the game and plays it.
run: NEEDS := play
run: build
	./$(BUILD)/blockwell

## The native build's unit, property, replay and script tests, and the game in Xvfb.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j2

## Speed figures in Xvfb: frame, tick rate at the factors 1, 2 and 3, first frame, processor time held, pad thread, sized window; under sway too.
# Speed figures, in an X server of their own, on a screen that holds the window three times enlarged;
# the tick rate also at the factors 2 and 3, which the desktop's Xft.dpi of 192 and 288 give; the
# processor time in play and held in the background; the pad thread's, with a joystick and without;
# and on a 4K screen, a window sized to full HD's and 4K's full screen: the cost of presenting a frame
# beside the start size's, and the tick rate. Then the game as a Wayland client beside a headless
# sway: the tick rate, the first frame, the processor time held, and the frame's cost full screen on 4K.
bench: build
	$(TALL_SCREEN) $(XVFB) ./$(BUILD)/blockwell-bench
	$(XVFB) ./$(BUILD)/blockwell-tick-rate ./$(BUILD)/blockwell-retrace-rate ./$(BUILD)/blockwell
	for dpi in 192 288; do \
	  $(TALL_SCREEN) $(XVFB) sh -c 'echo "Xft.dpi: $$0" | xrdb -merge && exec "$$@"' $$dpi \
	    ./$(BUILD)/blockwell-tick-rate ./$(BUILD)/blockwell-retrace-rate ./$(BUILD)/blockwell || exit 1; \
	done
	$(XVFB) ./$(BUILD)/blockwell-first-frame 20 ./$(BUILD)/blockwell
	$(XVFB) bench/held-cpu ./$(BUILD)/blockwell
	$(XVFB) bench/pad-cpu ./$(BUILD)/blockwell ./$(BUILD)/tests/libvirtual_pad.so
	$(UHD_SCREEN) $(XVFB) ./$(BUILD)/blockwell-present
	for size in 1920x1080 3840x2160; do \
	  $(UHD_SCREEN) $(XVFB) ./$(BUILD)/blockwell-tick-rate --size=$$size ./$(BUILD)/blockwell-retrace-rate ./$(BUILD)/blockwell || exit 1; \
	done
	bench/wayland-bench $(BUILD)

## The Debian source and binary packages, in build/deb; kept while up to date.
package:
	@scripts/setup package
	@packaging/build-deb --if-changed $(BUILD)/deb -Jauto

## The package: reproducible, lintian, validators, installed and played, autopkgtest.
package-test: build package
	@scripts/setup autopkgtest
	tests/package_test.sh $(BUILD)

## The source on trixie and sid, piuparts on bookworm to sid, the game under trixie's sway, in clean chroots.
# The source on trixie and sid, in clean chroots: the package builds and passes lintian and its
# autopkgtest, both compilers build without a warning, and a newcomer's make test passes; piuparts
# installs and purges the packages of bookworm, trixie and sid cleanly; the native game plays as a
# Wayland client under trixie's sway, at fractional scales.
test-debian: build package
	@scripts/setup package autopkgtest
	tests/debian_test.sh $(BUILD)

## Every group of set-up resolves, and the pinned sources are fetched, on bookworm, trixie and sid.
test-setup:
	@scripts/setup autopkgtest
	tests/setup_releases_test.sh $(BUILD)

## The tests and the game on the static SDL under ASan and UBSan, the replay tool under valgrind, cppcheck.
check-hard: build
	tests/hard/check-hard

## Fuzzes the replay tool's script reader with libFuzzer for 60 seconds.
fuzz: setup
	tests/fuzz/run-fuzz 60

## Redraws the README's animation, docs/demo.gif, from a scripted game.
demo: build
	tools/make-demo ./$(BUILD)/blockwell-replay docs/demo.replay docs/demo.gif

## Redraws the README's picture, docs/screenshot.png, from a scripted position.
screenshot: build
	./$(BUILD)/blockwell-replay < docs/screenshot.replay
	convert docs/screenshot.bmp -strip docs/screenshot.png
	rm docs/screenshot.bmp

# Dates in the files of a release that no changelog dates: the release's commit time.
EPOCH := $(shell git log -1 --format=%ct)
# Ends whole, on an interrupt, the job of a recipe's line that its shell variable $(1) names, started
# beside the line's other command with setsid, in a session of its own: it ignores Ctrl-C's SIGINT.
END_BESIDE = trap 'kill -TERM -$$$(1) 2>/dev/null; wait; exit 130' INT TERM HUP

# Windows: blockwell.exe cross-built on a static Allegro and a static SDL, in a zip and an installer.
# The libraries are built side by side, as their configure steps use one core, and kept in the cache
# folder, named by the versions of the packages that build them too; the release's test takes them
# from there. The icons are drawn by the native replay tool.
WIN := $(BUILD)/windows
WIN_TOOLS := cmake gcc-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
WINE := tests/e2e/with-wine $(WIN)/prefix

## The Windows build's static Allegro and SDL, in build/windows.
windows-libraries:
	@scripts/setup windows
	@export STATIC_TOOLS="$$(dpkg-query -W $(WIN_TOOLS))"; $(call END_BESIDE,allegro); \
	  setsid platform/windows/build-allegro $(WIN)/allegro & allegro=$$!; platform/windows/build-sdl $(WIN)/sdl; sdl=$$?; \
	  wait $$allegro && [ $$sdl = 0 ]

## The Windows zip and installer, cross-built, in build/windows.
windows: build windows-libraries
	@SOURCE_DATE_EPOCH=$(EPOCH) cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=platform/windows/toolchain.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DBLOCKWELL_ALLEGRO=$(abspath $(WIN))/allegro/install \
	  -DBLOCKWELL_SDL=$(abspath $(WIN))/sdl/install \
	  -DBLOCKWELL_ICON_REPLAY=$(abspath $(BUILD))/blockwell-replay >/dev/null
	@SOURCE_DATE_EPOCH=$(EPOCH) cmake --build $(WIN) -j2
	@ls $(WIN)/blockwell-*-win64.zip $(WIN)/blockwell-*-win64-setup.exe

## The Windows files under Wine: the game, replay tool, installer and icons; the libraries' cache.
# The static libraries' cache, from a checkout whose path holds a space; the Windows files played
# under Wine, with the Linux build's tools to compare with, on a screen tall enough for a window twice
# the picture's size.
test-windows: build windows
	tests/static_cache_test.sh $(BUILD)
	$(TALL_SCREEN) $(XVFB) $(WINE) tests/windows_test.sh $(BUILD)

## The game's tick rate under Wine.
bench-windows: build windows
	$(XVFB) $(WINE) ./$(BUILD)/blockwell-tick-rate "timeout 60 wine $(WIN)/blockwell-retrace-rate.exe" \
	  timeout 60 wine $(WIN)/blockwell.exe

## The game, tools, tests and benchmarks cross-built for arm64, in build/arm64.
arm64-build:
	@scripts/setup all package arm64
	@platform/arm64/prepare $(ARM64)/sysroot
	@$(ARM64_PKG_CONFIG) cmake -S . -B $(ARM64) --toolchain platform/arm64/toolchain.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(ARM64) -j2

# The arm64 Debian package too, in $(ARM64)/deb, from the same debian/ as the native one. The
# build-dependency check is skipped, as liballegro4-dev:arm64 is in the private folder and not
# installed; the tests are left to test-arm64, which runs them all. The private folder's path is
# mapped to the system's in the debug information, which would otherwise differ from one checkout
# to another.
ARM64_PREFIX_MAP := -ffile-prefix-map=$(abspath $(ARM64))/sysroot/usr=/usr
## The arm64 build and its Debian package, in build/arm64/deb.
arm64: arm64-build
	@$(ARM64_PKG_CONFIG) DEB_BUILD_OPTIONS=nocheck DEB_CFLAGS_APPEND=$(ARM64_PREFIX_MAP) \
	  DEB_CXXFLAGS_APPEND=$(ARM64_PREFIX_MAP) packaging/build-deb --if-changed $(ARM64)/deb -a arm64 -d -b -Jauto

## Every test on the arm64 build under QEMU; the arm64 package installed and played.
test-arm64: arm64
	ctest --test-dir $(ARM64) --output-on-failure -j2
	tests/installed_test.sh $(ARM64)/deb/blockwell_*_arm64.deb $(ARM64)

## The arm64 game's tick rate under QEMU.
bench-arm64: arm64-build
	$(XVFB) ./$(ARM64)/blockwell-tick-rate ./$(ARM64)/blockwell-retrace-rate ./$(ARM64)/blockwell

# The web site: the page, the game's .js and .wasm, and a zip of them, in $(WEB); Emscripten's tools
# find Debian's node modules only through NODE_PATH.
WEB := $(BUILD)/web
WEB_CMAKE := $(BUILD)/web-cmake
web run-web test-web bench-web: export NODE_PATH := /usr/share/nodejs

## The web site and its zip, built with Emscripten, in build/web.
web: build
	@scripts/setup web
	@platform/web/build-allegro $(BUILD)/web-allegro
	@grep -qs "^BLOCKWELL_ICON_REPLAY:FILEPATH=." $(WEB_CMAKE)/CMakeCache.txt || emcmake cmake -S . -B $(WEB_CMAKE) -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DBLOCKWELL_TESTS=OFF -DBLOCKWELL_ALLEGRO=$(abspath $(BUILD))/web-allegro/install -DBLOCKWELL_WEB=$(abspath $(WEB)) \
	  -DBLOCKWELL_ICON_REPLAY=$(abspath $(BUILD))/blockwell-replay >$(WEB_CMAKE).log 2>&1 \
	  || { cat $(WEB_CMAKE).log >&2; exit 1; }
	@SOURCE_DATE_EPOCH=$(EPOCH) cmake --build $(WEB_CMAKE) -j2 --target web_files
	@ls $(WEB)/blockwell-*-web.zip

## Serves the web site on 127.0.0.1:8000 for an hour at most; PORT chooses the port.
run-web: web
	@platform/web/serve.py $(WEB) $(or $(PORT),8000) 3600

# Lighthouse, at the version that tests/web's lock file pins, from the npm registry into $(LIGHTHOUSE).
LIGHTHOUSE := $(BUILD)/lighthouse
$(LIGHTHOUSE)/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	@scripts/setup web
	@mkdir -p $(LIGHTHOUSE)
	@cp tests/web/package.json tests/web/package-lock.json $(LIGHTHOUSE)/
	@cd $(LIGHTHOUSE) && timeout 600 npm ci --no-audit --no-fund --loglevel=error

## The game's end-to-end cases in Chromium, Firefox ESR and WebKitGTK; then Lighthouse's audit of the page.
test-web: build web $(LIGHTHOUSE)/node_modules/.package-lock.json
	/usr/bin/python3 tests/web/web_test.py chromium $(WEB) $(BUILD)/blockwell-replay
	$(XVFB) /usr/bin/python3 tests/web/web_test.py firefox $(WEB) $(BUILD)/blockwell-replay
	$(XVFB) /usr/bin/python3 tests/web/web_test.py webkit $(WEB) $(BUILD)/blockwell-replay
	/usr/bin/python3 tests/web/lighthouse_test.py $(WEB) $(LIGHTHOUSE)

## A fresh clone's make test-web in a clean bookworm chroot that has only make and git.
# A newcomer's make test-web, from a fresh clone in a clean bookworm chroot with only make and git:
# the set-up installs the rest, and the three browsers play.
test-newcomer-web:
	@scripts/setup autopkgtest
	tests/newcomer_test.sh $(BUILD) bookworm test-web

## The web build's CPU time, pace, weight and start, in headless Chromium.
# The web build's CPU time and pictures a second beside an empty page's, pace, weight and start, in
# headless Chromium.
bench-web: web
	/usr/bin/python3 tests/web/bench_web.py $(WEB)

# The portable Linux tarballs, for x86-64 and arm64, built in a Debian 11 chroot, in $(BUILD)/portable;
# built from the committed source, so commit first.
## The portable Linux tarballs for x86-64 and arm64, in build/portable; commit first.
portable:
	@scripts/setup autopkgtest
	@SOURCE_DATE_EPOCH=$(EPOCH) packaging/build-portable $(BUILD)

# What the portable programs need, and the x86-64 game played in clean chroots of Debian 11 to
# unstable, the arm64 one under QEMU in Debian 13's; the chroots are made while the tarballs build.
## The portable tarballs' needs; their game played in Debian 11 to unstable chroots.
test-portable: build
	@scripts/setup arm64 autopkgtest
	@$(call END_BESIDE,chroots); setsid tests/portable_test.sh --chroots $(BUILD) >$(BUILD)/portable-chroots.log 2>&1 & chroots=$$!; \
	  $(MAKE) portable; built=$$?; wait $$chroots || { cat $(BUILD)/portable-chroots.log; exit 1; }; [ $$built = 0 ]
	tests/portable_test.sh $(BUILD)

# A release: the upstream tarball, the Debian source package, the amd64 and arm64 packages, the
# Windows files, the web zip and the portable Linux tarballs, with their checksums, in $(BUILD)/release.
RELEASE_FILES := $(BUILD)/deb/blockwell_*.orig.tar.xz $(BUILD)/deb/blockwell_*.dsc \
  $(BUILD)/deb/blockwell_*.debian.tar.xz $(BUILD)/deb/blockwell_*_amd64.deb $(ARM64)/deb/blockwell_*_arm64.deb \
  $(WIN)/blockwell-*-win64.zip $(WIN)/blockwell-*-win64-setup.exe $(WEB)/blockwell-*-web.zip \
  $(BUILD)/portable/blockwell-*-linux-x86_64.tar.gz $(BUILD)/portable/blockwell-*-linux-aarch64.tar.gz

## Every file of a release, with SHA256SUMS, in build/release.
release: package arm64 windows web portable
	@packaging/make-release $(BUILD)/release $(RELEASE_FILES)

## A second release, built in another clone, gives the same files.
# A second release, built in another clone, at another path, later, with another umask and time
# zone, gives the same files.
release-test: release
	tests/release_test.sh $(BUILD)

## Removes every build.
clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
