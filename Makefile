# The two commands: `make run ARGS="..."` and `make test`. Each installs the Debian packages
# that are missing, configures and builds, then runs the program or the tests.

# What building and running need; `make run` installs these alone.
PACKAGES := cmake ninja-build g++ lld pkg-config ccache \
	qt6-base-dev qt6-svg-dev libgl-dev fonts-inter \
	qt6-declarative-dev qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models \
	qml6-module-qtqml-workerscript qml6-module-qtquick-controls qml6-module-qtquick-templates \
	qml6-module-qtquick-layouts qml6-module-qtquick-window qt6-declarative-private-dev \
	libicu-dev libsqlite3-dev libplist-dev liblz4-dev libcurl4-openssl-dev libglib2.0-dev \
	libxcb1-dev libxcb-dpms0-dev
# lld: the linker of both builds, much faster than the default on the test programs.
# qt6-declarative-private-dev: Qt Quick's accessible item, whose state the views complete with
# the enabled state (Qt 6.4 leaves it out).
# libxcb-dpms0-dev: whether the monitor sleeps, which marks a self-test's failing lines.

# What only the tests add (`make test`, and the format check).
TEST_PACKAGES := clang-format libgtest-dev libgmock-dev dbus-daemon libglib2.0-bin \
	chromium firefox-esr xvfb openbox trayer xdotool x11-utils dbus \
	at-spi2-core python3-pyatspi gir1.2-atspi-2.0 qt6-l10n-tools
# chromium, firefox-esr: the browsers the extension's real-browser tests run in, headless.
# xvfb: the display the window-order tests play the window manager on.
# dbus-daemon, libglib2.0-bin: the private session bus and the compiled GNOME schemas of the
# desktop-appearance tests.
# openbox, trayer, xdotool, x11-utils, dbus: the desktop the built program is tried on from
# outside (a window manager, a tray host, keys and windows read and sent, a session bus).
# at-spi2-core, python3-pyatspi, gir1.2-atspi-2.0: the accessibility bus and the walk of the
# built program's tree from outside, as a screen reader sees it.
# qt6-l10n-tools: lupdate, which must read every text the user is shown without a warning.
# Only `make bench` needs this.
BENCH_PACKAGES := libbenchmark-dev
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

# One question to dpkg for the whole list, so that a second `make run` starts at once.
deps:
	@missing=$$(dpkg-query -W -f='$${db:Status-Abbrev} $${Package}\n' $(PACKAGES) 2>/dev/null | \
	  awk -v wanted="$(PACKAGES)" '$$1 == "ii" { have[$$2] = 1 } \
	    END { n = split(wanted, w, " "); for (i = 1; i <= n; i++) if (!(w[i] in have)) printf " %s", w[i] }'); \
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

# The tests' packages join the list for these targets (and the `deps` they run).
test test-build format format-check: PACKAGES += $(TEST_PACKAGES)
bench: PACKAGES += $(BENCH_PACKAGES)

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
