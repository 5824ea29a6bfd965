# The two commands: `make run ARGS="..."` and `make test`. Each installs the Debian packages
# that are missing, configures and builds, then runs the program or the tests.

PACKAGES := cmake ninja-build g++ lld pkg-config ccache clang-format \
	qt6-base-dev qt6-svg-dev libgl-dev fonts-inter \
	qt6-declarative-dev qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models \
	qml6-module-qtqml-workerscript qml6-module-qtquick-controls qml6-module-qtquick-templates \
	qml6-module-qtquick-layouts qml6-module-qtquick-window \
	libicu-dev libsqlite3-dev libplist-dev liblz4-dev libcurl4-openssl-dev libglib2.0-dev libglib2.0-bin libxcb1-dev libxcb-dpms0-dev \
	libgtest-dev libgmock-dev libbenchmark-dev dbus-daemon chromium firefox-esr xvfb \
	openbox trayer xdotool x11-utils dbus \
	qt6-declarative-private-dev at-spi2-core python3-pyatspi gir1.2-atspi-2.0
# lld: the linker of both builds, much faster than the default on the test programs.
# chromium, firefox-esr: the browsers the extension's real-browser tests run in, headless.
# xvfb: the display the window-order tests play the window manager on.
# dbus-daemon, libglib2.0-bin: the private session bus and the compiled GNOME schemas of the
# desktop-appearance tests.
# openbox, trayer, xdotool, x11-utils, dbus: the desktop the built program is tried on from
# outside (a window manager, a tray host, keys and windows read and sent, a session bus).
# qt6-declarative-private-dev: Qt Quick's accessible item, whose state the views complete with
# the enabled state (Qt 6.4 leaves it out).
# at-spi2-core, python3-pyatspi, gir1.2-atspi-2.0: the accessibility bus and the walk of the
# built program's tree from outside, as a screen reader sees it.
# libxcb-dpms0-dev: whether the monitor sleeps, which marks a self-test's failing lines.
# Only `make fuzz` needs these: clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev

BUILD      := build
TEST_BUILD := build/tests
APP        := $(BUILD)/Brevanto.app/Contents/MacOS/Brevanto
JOBS       ?= $(shell nproc)

.PHONY: all run test deps build test-build bench fuzz clean format format-check

# `make run` keeps standard output for the program alone: every recipe line is silent and sends
# what it prints to standard error.

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" != 0 ]; then \
	    echo "These Debian packages are missing:$$missing" >&2; \
	    echo "Run 'make deps' as root (or: sudo apt-get install$$missing)." >&2; \
	    exit 1; \
	  fi; \
	  echo "Installing:$$missing" >&2; \
	  { DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; } >&2; \
	fi

$(BUILD)/build.ninja: | deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANTO_TESTS=OFF >&2

$(TEST_BUILD)/build.ninja: | deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREVANTO_TESTS=ON -DBREVANTO_SANITIZE=ON -DBREVANTO_WERROR=ON

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS) >&2

run: build
	@$(APP) $(ARGS)

test-build: deps $(TEST_BUILD)/build.ninja
	cmake --build $(TEST_BUILD) -j $(JOBS)

# The tests also try the program users run: the optimised build of `make run`.
test: build test-build
	cd $(TEST_BUILD) && BREVANTO_RELEASE_PROGRAM=$(abspath $(APP)) QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVANTO_TESTS=OFF -DBREVANTO_BENCHMARKS=ON
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/Benchmarks/*Benchmarks; do "$$b"; done

# A libFuzzer program per reader of outside bytes (Tests/Fuzz/*Fuzzer.cpp), built with clang.
# New inputs go to the first folder given; the seed corpus in the tree is only read.
fuzz: PACKAGES += $(FUZZ_PACKAGES)
fuzz: deps
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DBREVANTO_TESTS=OFF -DBREVANTO_SANITIZE=ON -DBREVANTO_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@echo "Run one, e.g.: mkdir -p /tmp/UrlFuzzer && build/fuzz/Tests/Fuzz/UrlFuzzer" \
	  "-max_total_time=60 /tmp/UrlFuzzer Tests/Fuzz/corpus/Url"

# The house format (.clang-format) over every C++ file of the tree.
FORMATTED = $(shell git ls-files '*.h' '*.cpp' 2>/dev/null || find Sources Tests Benchmarks -name '*.h' -o -name '*.cpp')

format: deps
	clang-format -i $(FORMATTED)

format-check: deps
	@clang-format --dry-run --Werror $(FORMATTED) && echo "Every C++ file is formatted."

clean:
	rm -rf $(BUILD)
