# The two set-up commands: `make run` and `make test`. Both configure first,
# so either works alone on a fresh clone and from any state the build
# directory is in. `make run` builds the tool only (no GoogleTest needed);
# `make test` builds everything and runs every test.
BUILD ?= build
# Extra arguments for a first configure, such as -DCMAKE_BUILD_TYPE=Debug.
CMAKE_ARGS ?=
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
GTEST_MISSING := make test needs GoogleTest, which CMake did not find. Install it \
(Debian: apt-get install libgtest-dev) and run make test again.

.PHONY: configure build run test sample clean

# A build directory is configured when its build file is there. A configure
# that failed leaves a cache without one: it is dropped and configured anew.
configure:
	@if [ ! -f $(BUILD)/build.ninja ] && [ ! -f $(BUILD)/Makefile ]; then \
	    rm -rf $(BUILD)/CMakeCache.txt $(BUILD)/CMakeFiles; \
	    cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_ARGS); \
	fi

build: configure
	cmake --build $(BUILD)

run: configure
	cmake --build $(BUILD) --target tikvor
	$(BUILD)/tikvor -stats samples/sample.lmp

# The tests are configured only where GoogleTest was found; a configure
# again finds one installed since.
test: configure
	@[ -f $(BUILD)/CTestTestfile.cmake ] || cmake -S . -B $(BUILD) -DTIKVOR_TESTS=ON >/dev/null 2>&1 || true
	@[ -f $(BUILD)/CTestTestfile.cmake ] || { echo "$(GTEST_MISSING)" >&2; exit 1; }
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure

# Writes samples/sample.lmp again from the demo builder.
sample: configure
	cmake --build $(BUILD) --target make_sample
	$(BUILD)/tools/make_sample samples/sample.lmp

clean:
	rm -rf $(BUILD)
