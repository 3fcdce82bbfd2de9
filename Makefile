# Thin wrapper around CMake.
#
#   make            build build/trawlfeed (the tool alone)
#   make run        build, then run it in examples/ (or RUN_DIR=/your/folder)
#   make install    install what make built, the program stripped, and its
#                   manual page in PREFIX (/usr/local), under DESTDIR when
#                   it is given; builds nothing, so root can run it
#   make test       build and run every suite: native, then Windows under Wine
#   make test-native  only the native suites
#   make test-win   only the Windows build's suites (build-win/, under Wine)
#   make win        Windows build of the tool only: build-win/trawlfeed.exe
#   make win-zip    build-win/trawlfeed-VERSION-windows.zip: the stripped
#                   .exe, the README, the user's docs and the example lists
#   make demo       offline demo: the fake feed service and two runs
#   make bench      benchmarks (Release build in build-bench/)
#   make test-asan  every suite under AddressSanitizer + UBSan (clang)
#   make fuzz       each fuzz target for FUZZ_SECONDS seconds (clang)
#   make clean      remove the build folders
#
# The tool needs CMake, make, g++ and OpenSSL's headers alone (README.md's
# first install line); the suites need GoogleTest too, and the build adds
# them only when it is installed.

BUILD_DIR ?= build
WIN_BUILD_DIR ?= build-win
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RUN_DIR ?= examples
# Seconds any one test binary may run before ctest stops it.
TEST_TIMEOUT ?= 480
# What the suites need from Debian (the same in cmake/GTestSetup.cmake).
GTEST_PACKAGES := libgtest-dev googletest

MINGW_CXX := $(shell command -v x86_64-w64-mingw32-g++-posix 2>/dev/null)
WINE := $(shell command -v wine 2>/dev/null)

MAKEFLAGS += --no-print-directory

# The Windows suites' Wine prefix: the build's own, made and ended by
# test-win, so that no program, file or setting of the user's own prefix
# (WINEPREFIX, or ~/.wine) is ever touched. The Windows build's tests run
# in it under ctest too, and the e2e suites however they are started
# (CMakeLists.txt, tests/e2e/harness.py).
WIN_WINEPREFIX := $(abspath $(WIN_BUILD_DIR))/wine-prefix

# Wine: quiet, never asks to install Mono or Gecko, needs no display.
export WINEDEBUG ?= -all
export WINEDLLOVERRIDES ?= mscoree,mshtml=

.PHONY: all build run install configure test test-native test-win win win-configure \
        win-zip demo bench test-asan fuzz clean

all: build

configure:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target trawlfeed

# A run whose feeds failed (status 2) is a run all the same: it says so in
# one line instead of make's "Error 2"; a run that could not be done fails.
run: build
	@cd "$(RUN_DIR)" && "$(abspath $(BUILD_DIR))/trawlfeed"; status=$$?; \
	if [ $$status -eq 2 ]; then \
	  echo "Exit status 2: the run ended, but one feed or more Failed (the reason is in brackets on its line; docs/failures.md says what to do). Without a network, try make demo."; \
	  exit 0; \
	fi; \
	exit $$status

# Where make install puts the program (PREFIX/bin) and its manual page
# (PREFIX/share/man/man1); DESTDIR, when given, is put before both, for
# packaging. It copies what make built and builds nothing: run as root
# after a make of your own, a build would leave files of the build folder
# that you can no longer change. The one file that installing writes in
# the build folder, its list of what it installed (install_manifest.txt),
# is given to the build folder's owner.
PREFIX ?= /usr/local
DESTDIR ?=
install:
	@if [ ! -x "$(BUILD_DIR)/trawlfeed" ] || [ ! -f "$(BUILD_DIR)/cmake_install.cmake" ]; then \
	  echo "Nothing to install: $(BUILD_DIR)/trawlfeed is not built. Run make first (as yourself), then make install."; \
	  exit 1; \
	fi
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip
	@if [ "$$(id -u)" -eq 0 ] && [ -f "$(BUILD_DIR)/install_manifest.txt" ]; then \
	  chown --reference="$(BUILD_DIR)" "$(BUILD_DIR)/install_manifest.txt"; \
	fi

# Fails, saying what to install, when the build folder $(1) has no suites.
define require_tests
	@grep -qx 'TRAWLFEED_HAVE_TESTS:INTERNAL=ON' $(1)/CMakeCache.txt || { \
	  echo "The suites need GoogleTest: apt-get install -y $(GTEST_PACKAGES)"; \
	  exit 1; }
endef

# Runs every suite even when an earlier one fails, then fails if any did.
test: configure
	$(call require_tests,$(BUILD_DIR))
	@status=0; \
	$(MAKE) test-native || status=1; \
	if [ -n "$(MINGW_CXX)" ] && [ -n "$(WINE)" ]; then \
	  $(MAKE) test-win || status=1; \
	else \
	  echo "Windows suites skipped: apt-get install -y g++-mingw-w64-x86-64-posix wine"; \
	fi; \
	exit $$status

test-native: configure
	$(call require_tests,$(BUILD_DIR))
	cmake --build $(BUILD_DIR) -j$(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j$(JOBS)

# The Windows e2e suites use the native fake feed service of $(BUILD_DIR).
win-configure:
	cmake -S . -B $(WIN_BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DTRAWLFEED_NATIVE_FAKEFEED=$(abspath $(BUILD_DIR))/testing/fakefeed

win: win-configure
	cmake --build $(WIN_BUILD_DIR) -j$(JOBS) --target trawlfeed

win-zip: win-configure
	cmake --build $(WIN_BUILD_DIR) -j$(JOBS) --target win_zip

# wineboot makes the build's Wine prefix (about 7 s the first time) before
# any test starts, so no test pays for it and no two tests make it at once.
# The prefix's Wine server is started first and kept running for the whole
# of the suites (-p), so that no two suites start it at the same moment,
# and stopped after them: that server alone. Every Wine program of the
# suites starts in that prefix or is refused (build-win/wine-in-build-prefix,
# tests/e2e/harness.py), so a change of the user's own prefix meanwhile,
# which tests/wine/user_prefix.py reports afterwards, is another program's:
# one warning line, not a failure.
WIN_PREFIX_SNAPSHOT := $(abspath $(WIN_BUILD_DIR))/user-wine-prefix.json
test-win: configure win-configure
	$(call require_tests,$(WIN_BUILD_DIR))
	cmake --build $(BUILD_DIR) -j$(JOBS) --target fakefeed
	cmake --build $(WIN_BUILD_DIR) -j$(JOBS)
	python3 tests/wine/user_prefix.py snapshot $(WIN_PREFIX_SNAPSHOT)
	mkdir -p $(WIN_WINEPREFIX)
	WINEPREFIX=$(WIN_WINEPREFIX) wineserver -p </dev/null || \
	  echo "Wine server already running: not made persistent"
	WINEPREFIX=$(WIN_WINEPREFIX) wineboot -i </dev/null
	@status=0; \
	(cd $(WIN_BUILD_DIR) && WINEPREFIX=$(WIN_WINEPREFIX) ctest --output-on-failure \
	  --timeout $(TEST_TIMEOUT) -j$(JOBS)) || status=1; \
	WINEPREFIX=$(WIN_WINEPREFIX) wineserver -k </dev/null || true; \
	python3 tests/wine/user_prefix.py check $(WIN_PREFIX_SNAPSHOT) || status=1; \
	exit $$status

demo: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target trawlfeed fakefeed
	bash tools/demo.sh "$(abspath $(BUILD_DIR))"

bench:
	bash tools/bench.sh

test-asan:
	bash tools/asan.sh

FUZZ_SECONDS ?= 60
fuzz:
	bash tools/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(WIN_BUILD_DIR) build-bench build-asan build-fuzz
