# Everything a newcomer needs: `make run` and `make test`.
BUILD_DIR := build
PRESET    := default

.PHONY: all deps configure build programs fuzz-build run test bench package clean

all: build

deps:
	@scripts/install-deps

# ccache, when there, keeps a second build of the same sources short; it is
# looked for only now, after deps may have installed it.
$(BUILD_DIR)/build.ninja: | deps
	cmake --preset $(PRESET) $$(command -v ccache >/dev/null && \
		echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

# Only the two programs (and the manual Help opens), not the tests: a first
# start takes minutes, not the whole build.
programs: configure
	cmake --build --preset $(PRESET) --target corvane corvane-cli

# Corvane in the notification area, from the build folder.
run: programs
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
