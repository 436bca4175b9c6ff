# blockwell: make run plays, make test checks everything.
BUILD := build
MAKEFLAGS += --no-print-directory

.PHONY: all build run test setup clean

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

clean:
	rm -rf $(BUILD)
