# blockwell: make run plays, make test checks everything.
BUILD := build
MAKEFLAGS += --no-print-directory
XVFB := tests/e2e/with-xvfb

.PHONY: all build run test setup screenshot clean

all: build

setup:
	@scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j2

run: build
	./$(BUILD)/blockwell

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j2

# The README's picture, drawn by the replay tool from a scripted position.
screenshot: build
	./$(BUILD)/blockwell-replay < docs/screenshot.replay
	convert docs/screenshot.bmp -strip docs/screenshot.png
	rm docs/screenshot.bmp

clean:
	rm -rf $(BUILD)
