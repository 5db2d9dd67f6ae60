# The two commands of the README: `make run` and `make test`.
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test bench clean

all: build

bootstrap:
	@bash scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vantrel
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "make run: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); run it from a desktop session or under xvfb-run"; \
	  exit 1; fi
	@./$(BUILD_DIR)/vantrel

test: build
	@bash scripts/run-tests $(BUILD_DIR)

bench: build
	@bash scripts/run-bench $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
