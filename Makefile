# make run   installs what is missing, builds, starts the window
# make test  installs what is missing, builds, runs every test through ctest
# make build / make bench / make clean

BUILD_DIR  := build
BUILD_TYPE := RelWithDebInfo
JOBS       := $(shell nproc 2>/dev/null || echo 2)

FUZZ_SECONDS := 60

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@./tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ] && [ -z "$${QT_QPA_PLATFORM:-}" ]; then \
	    echo "crc16poly needs a graphical display and none is set (DISPLAY is empty); on a machine without one: xvfb-run -a $(BUILD_DIR)/crc16poly" >&2; \
	    exit 1; \
	fi
	@$(BUILD_DIR)/crc16poly

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD_DIR)/bench/crc_bench
	@$(BUILD_DIR)/bench/search_bench

# Each fuzz target for FUZZ_SECONDS from the seeds in fuzz/corpus; findings land in build-fuzz/.
fuzz:
	@./tools/install-deps clang libclang-rt-14-dev
	@./tools/run-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) build-*
