# Everything a newcomer needs: `make run` and `make test`.
BUILD_DIR := build
PRESET    := default

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja: | deps
	cmake --preset $(PRESET)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

run: build
	$(BUILD_DIR)/bin/corvane-cli --help

test: build
	ctest --preset $(PRESET)

bench: build
	$(BUILD_DIR)/bin/cipher-bench

clean:
	rm -rf $(BUILD_DIR)
