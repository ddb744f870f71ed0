# The two set-up commands: `make run` and `make test`. Both configure and
# build first, so either works alone on a fresh clone.
BUILD ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: build run test sample clean

build:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR)
	cmake --build $(BUILD)

run: build
	./$(BUILD)/tikvor -stats samples/sample.lmp

test: build
	cd $(BUILD) && ctest --output-on-failure

# Writes samples/sample.lmp again from the demo builder.
sample: build
	./$(BUILD)/tools/make_sample samples/sample.lmp

clean:
	rm -rf $(BUILD)
