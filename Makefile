# The two commands of the README, `make run` and `make test`, and `make bench`.
# Each installs only the Debian packages it needs (scripts/bootstrap run|test|bench).
BUILD_DIR := build
JOBS ?= $(shell nproc)
# The default preset of CMakePresets.json: Ninja, RelWithDebInfo.
CONFIGURE = cmake --preset default -B $(BUILD_DIR)

.PHONY: all bootstrap configure build run test bench clean

all: build

# The package set of the goal: the test set, or the bench set for `make bench`.
PACKAGES := test
bench: PACKAGES := bench

bootstrap:
	@bash scripts/bootstrap $(PACKAGES)

# make's own builds (and so CI) treat the project's warnings as errors.
configure: bootstrap
	@$(CONFIGURE) -DBUILD_TESTING=ON -DVANTREL_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Without a display nothing is installed or built. A new tree is configured
# without the tests, whose packages running does not need; a tree that already
# has them keeps them.
run:
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "make run: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); run it from a desktop session or under xvfb-run"; \
	  exit 1; fi
	@bash scripts/bootstrap run
	@$(CONFIGURE) $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DBUILD_TESTING=OFF) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vantrel
	@$(BUILD_DIR)/vantrel

test: build
	@JOBS=$(JOBS) bash scripts/run-tests $(BUILD_DIR)

bench: build
	@bash scripts/run-bench $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
