# blockwell: make run plays, make test checks everything.
BUILD := build
MAKEFLAGS += --no-print-directory
XVFB := tests/e2e/with-xvfb
NEEDS := all

.PHONY: all build run test setup bench package package-test check-hard fuzz demo screenshot clean

all: build

setup:
	@scripts/setup $(NEEDS)

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOCKWELL_TESTS=$(if $(filter play,$(NEEDS)),OFF,ON) >/dev/null
	@cmake --build $(BUILD) -j2

run: NEEDS := play
run: build
	./$(BUILD)/blockwell

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j2

# Speed figures, in an X server of their own.
bench: build
	$(XVFB) ./$(BUILD)/blockwell-bench
	$(XVFB) ./$(BUILD)/blockwell-tick-rate ./$(BUILD)/blockwell

# The Debian source and binary packages, in $(BUILD)/deb.
package:
	@scripts/setup package
	@packaging/build-deb $(BUILD)/deb -Jauto

package-test: build package
	tests/package_test.sh $(BUILD)

check-hard: build
	tests/hard/check-hard

fuzz: setup
	tests/fuzz/run-fuzz 60

# The README's animation, drawn by the replay tool from a scripted game.
demo: build
	tools/make-demo ./$(BUILD)/blockwell-replay docs/demo.replay docs/demo.gif

# The README's picture, drawn by the replay tool from a scripted position.
screenshot: build
	./$(BUILD)/blockwell-replay < docs/screenshot.replay
	convert docs/screenshot.bmp -strip docs/screenshot.png
	rm docs/screenshot.bmp

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
