# The two set-up commands: `make run` and `make test`. Both install the
# missing Debian packages they take (tools/install-packages; one marked
# optional that cannot be installed is named and they go on without it) and
# configure first, so either works alone on a fresh clone and from any state
# the build directory is in. `make run` builds the tool only (no GoogleTest needed),
# with what cmake --install puts in place beside it; `make test` builds
# everything and runs every test. Plain `make` builds as `make run` does.
BUILD ?= build
# The kinds of tools/debian-packages the goals need.
NEEDS := run $(if $(filter test,$(MAKECMDGOALS)),test) $(if $(filter package,$(MAKECMDGOALS)),package)
# Extra arguments for a first configure, such as -DCMAKE_BUILD_TYPE=Debug.
CMAKE_ARGS ?=
GENERATOR = $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
GTEST_MISSING := make test needs GoogleTest, which CMake did not find. Install it \
(Debian: apt-get install libgtest-dev) and run make test again.
# The MinGW-w64 cross build of make package, and where the packages go.
WINDOWS_BUILD ?= build-windows
PACKAGES = $(abspath $(BUILD))/packages
MINGW_MISSING := make package needs MinGW-w64 for the Windows .zip \
(Debian: apt-get install g++-mingw-w64-x86-64) and runs it again.

.PHONY: configure build run test package sample clean
.PHONY: all tool debian-packages
all: tool
	@echo "The tool is $(BUILD)/tikvor; make run runs it on the sample demo."

# The missing Debian packages of the goals, installed before the configure
# looks for them (and for ninja: GENERATOR is worked out after this).
debian-packages:
	@tools/install-packages $(NEEDS)

# A build directory is configured when its build file is there. A configure
# that failed leaves a cache without one: it is dropped and configured anew.
configure: debian-packages
	@if [ ! -f $(BUILD)/build.ninja ] && [ ! -f $(BUILD)/Makefile ]; then \
	    rm -rf $(BUILD)/CMakeCache.txt $(BUILD)/CMakeFiles; \
	    cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_ARGS); \
	fi

build: configure
	cmake --build $(BUILD)

# The tool, with what cmake --install puts in place beside it.
tool: configure
	cmake --build $(BUILD) --target installable

run: tool
	$(BUILD)/tikvor -stats samples/sample.lmp

# The tests are configured only where GoogleTest was found; a configure
# again finds one installed since.
test: configure
	@[ -f $(BUILD)/CTestTestfile.cmake ] || cmake -S . -B $(BUILD) -DTIKVOR_TESTS=ON >/dev/null 2>&1 || true
	@[ -f $(BUILD)/CTestTestfile.cmake ] || { echo "$(GTEST_MISSING)" >&2; exit 1; }
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure

# The .deb and the .tar.gz from $(BUILD), the Windows .zip from a cross
# build in $(WINDOWS_BUILD), all three into $(BUILD)/packages, each with
# the page that make web builds first.
package: configure
	@command -v x86_64-w64-mingw32-g++ >/dev/null || { echo "$(MINGW_MISSING)" >&2; exit 1; }
	$(MAKE) --no-print-directory web
	cmake -S . -B $(BUILD) -DTIKVOR_PACKAGE_DIR=$(PACKAGES) -DTIKVOR_WEB_PAGE=$(WEB_PAGE) >/dev/null
	cmake --build $(BUILD) --target package
	@if [ ! -f $(WINDOWS_BUILD)/CMakeCache.txt ]; then \
	    cmake -S . -B $(WINDOWS_BUILD) $(GENERATOR) -DTIKVOR_TESTS=OFF \
	        -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake; \
	fi
	cmake -S . -B $(WINDOWS_BUILD) -DTIKVOR_PACKAGE_DIR=$(PACKAGES) -DTIKVOR_WEB_PAGE=$(WEB_PAGE) >/dev/null
	cmake --build $(WINDOWS_BUILD) --target package
	@ls -l $(PACKAGES)

# Writes samples/sample.lmp again from the demo builder.
sample: configure
	cmake --build $(BUILD) --target make_sample
	$(BUILD)/tools/make_sample samples/sample.lmp

clean:
	rm -rf $(BUILD)

# The page (web/): the tool built with emscripten into $(WEB_BUILD)/site/,
# one index.html that holds everything, and beside it the app's manifest,
# service worker and icons (drawn by rsvg-convert). Debian's emscripten runs
# its JavaScript tools with Debian's node modules.
WEB_BUILD ?= build-web
WEB_PAGE = $(abspath $(WEB_BUILD))/site/index.html
WEB_MISSING := make web needs emscripten (Debian: apt-get install emscripten) and runs it again.
ICONS_MISSING := make web needs rsvg-convert for the app's icons (Debian: apt-get install librsvg2-bin) \
and runs it again.
.PHONY: web
web:
	@command -v emcmake >/dev/null || { echo "$(WEB_MISSING)" >&2; exit 1; }
	@command -v rsvg-convert >/dev/null || { echo "$(ICONS_MISSING)" >&2; exit 1; }
	@if [ ! -f $(WEB_BUILD)/build.ninja ] && [ ! -f $(WEB_BUILD)/Makefile ]; then \
	    rm -rf $(WEB_BUILD)/CMakeCache.txt $(WEB_BUILD)/CMakeFiles; \
	    NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) $(GENERATOR) \
	        -DCMAKE_BUILD_TYPE=Release -DTIKVOR_TESTS=OFF; \
	fi
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) --target site
	@ls -l $(WEB_BUILD)/site
