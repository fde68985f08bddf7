# Everything a newcomer needs: `make run` and `make test`.
BUILD_DIR := build
PRESET    := default

.PHONY: all deps configure build fuzz-build run test bench package clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja: | deps
	cmake --preset $(PRESET)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

# Corvane in the notification area, from the build folder.
run: build
	@scripts/run-tray $(BUILD_DIR)/bin

# The fuzz targets need clang and sanitizers: a build of their own.
fuzz-build: deps
	@[ -f $(BUILD_DIR)/fuzz/build.ninja ] || cmake -S . -B $(BUILD_DIR)/fuzz -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON
	cmake --build $(BUILD_DIR)/fuzz --target fuzz-header fuzz-body

test: build fuzz-build
	ctest --preset $(PRESET)

# The Debian package, from the build as it is: build/corvane_VERSION_ARCH.deb.
package: build
	cpack --config $(BUILD_DIR)/CPackConfig.cmake -B $(BUILD_DIR)
	@ls $(BUILD_DIR)/corvane_*.deb

bench: build
	$(BUILD_DIR)/bin/cipher-bench
	bench/run-bench $(BENCH_ARGS)
	bench/window-bench

clean:
	rm -rf $(BUILD_DIR)
