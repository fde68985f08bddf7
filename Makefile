# Everything a newcomer needs: `make run` and `make test`.
BUILD_DIR := build
PRESET    := default

.PHONY: all deps configure build programs fuzz-build run test bench package clean \
	windows-deps windows test-windows package-windows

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

# The core and corvane-cli for Windows x86-64, cross-built with mingw-w64 and
# run under Wine. The toolchain and OpenSSL are installed and built once, into
# $(WINDOWS_DIR)/deps; the Wine prefix lives in $(WINDOWS_DIR)/wine.
WINDOWS_DIR := build-windows
WINDOWS_JOBS ?= 2

windows-deps:
	@scripts/build-windows-deps

$(WINDOWS_DIR)/build.ninja: | windows-deps
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo

windows: windows-deps $(WINDOWS_DIR)/build.ninja
	cmake --build $(WINDOWS_DIR) -j $(WINDOWS_JOBS) --target corvane-cli
	@ls $(WINDOWS_DIR)/bin/corvane-cli.exe

package-windows: windows
	cmake --build $(WINDOWS_DIR) -j $(WINDOWS_JOBS) --target package-windows
	@ls $(WINDOWS_DIR)/corvane-*-windows-x86_64.zip $(WINDOWS_DIR)/corvane-*-windows-x86_64-setup.exe

# The unit tests, the command-line round trip, the installer and the exchange
# of containers with the Linux build's corvane-cli, all under Wine.
test-windows: package-windows configure
	cmake --build --preset $(PRESET) -j $(WINDOWS_JOBS) --target corvane-cli
	cmake --build $(WINDOWS_DIR) -j $(WINDOWS_JOBS)
	ctest --test-dir $(WINDOWS_DIR) --output-on-failure -j $(WINDOWS_JOBS) --timeout 900
