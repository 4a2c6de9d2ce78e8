# SPDX-License-Identifier: MIT
# The two set-up commands: `make test` builds and passes every test; `make run`
# builds and runs the program. Both install the Debian packages they need.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The compiler: COMPILER=gcc (the default) or COMPILER=clang, each with build
# folders of its own, so that switching never rebuilds the other's.
COMPILER ?= gcc
ifeq ($(COMPILER),gcc)
  CXX_COMPILER := g++
  BUILD_PREFIX := build/
  COMPILER_PACKAGES :=
else ifeq ($(COMPILER),clang)
  CXX_COMPILER := clang++
  BUILD_PREFIX := build/clang-
  COMPILER_PACKAGES := clang
else
  $(error COMPILER is gcc or clang, not "$(COMPILER)")
endif
APP_BUILD := $(BUILD_PREFIX)app
TEST_BUILD := $(BUILD_PREFIX)test
SANITIZE_BUILD := $(BUILD_PREFIX)sanitize
BENCH_BUILD := $(BUILD_PREFIX)bench

# $(call configure,FOLDER,OPTIONS): configures a build folder with the
# compiler chosen. Only the test build links compile_commands.json at the
# root (for editors and `make tidy`).
configure = cmake -S . -B $(1) -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) $(2) >/dev/null
NO_LINK := -DQUORLANE_LINK_COMPILE_COMMANDS=OFF
TEST_OPTIONS := -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON

.PHONY: all run app test test-vt test-readers test-sanitize test-tsan test-clang test-sanitize-clang lint tidy format clean bench soak fuzz \
  program-facts dist dist-check \
  deb package-check screenshots \
  web web-serve web-test web-screenshot

all: app

app:
	scripts/ensure-packages build $(COMPILER_PACKAGES)
	$(call configure,$(APP_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF $(NO_LINK))
	cmake --build $(APP_BUILD) -j $(JOBS)

run: app
	@test -x $(APP_BUILD)/src/quorlane || { echo "make run: the program is not part of the build yet" >&2; exit 1; }
	$(APP_BUILD)/src/quorlane

test:
	scripts/ensure-packages build test $(COMPILER_PACKAGES)
	$(call configure,$(TEST_BUILD),$(TEST_OPTIONS))
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

# The program on the real Linux console: a Debian kernel in QEMU with the
# program on tty1, checked through the console's screen memory
# (tests/vt/README.md). The kernel and the initramfs are kept in
# $(TEST_BUILD)/vt.
test-vt:
	scripts/ensure-packages build test vt $(COMPILER_PACKAGES)
	$(call configure,$(TEST_BUILD),$(TEST_OPTIONS))
	cmake --build $(TEST_BUILD) -j $(JOBS) --target quorlane linux_console_test
	tests/vt/run $(TEST_BUILD)

# The program under real screen readers (tests/readers/README.md): Orca
# with sakura under Xvfb, and Fenrir in its PTY mode, each hear a user's
# first minutes of the program; the table of what each said at each step is
# $(TEST_BUILD)/readers/report.md. READERS_HOLD=cursor-at-focus holds the
# checks that need the program's hidden cursor to rest at the focus (empty:
# reported only); READERS_TIMEOUT (300) seconds cut the run off.
READERS_HOLD ?= cursor-at-focus
READERS_TIMEOUT ?= 300
test-readers:
	scripts/ensure-packages build test readers $(COMPILER_PACKAGES)
	$(call configure,$(TEST_BUILD),$(TEST_OPTIONS))
	cmake --build $(TEST_BUILD) -j $(JOBS) --target quorlane quorlane-devices
	timeout --kill-after=10 $(READERS_TIMEOUT) tests/readers/readers_test.py \
	  $(TEST_BUILD)/src/quorlane $(TEST_BUILD)/readers $(addprefix --hold ,$(READERS_HOLD))

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	scripts/ensure-packages build test $(COMPILER_PACKAGES)
	$(call configure,$(SANITIZE_BUILD),$(TEST_OPTIONS) -DQUORLANE_SANITIZE=ON $(NO_LINK))
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The tests again under ThreadSanitizer, always with clang, in a build
# folder of its own; tests/tsan_suppressions.txt says what it leaves alone
# and why.
TSAN_BUILD := build/clang-tsan
test-tsan:
	scripts/ensure-packages build test clang
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ $(TEST_OPTIONS) -DQUORLANE_TSAN=ON \
	  $(NO_LINK) >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan_suppressions.txt" \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

test-clang:
	$(MAKE) test COMPILER=clang

test-sanitize-clang:
	$(MAKE) test-sanitize COMPILER=clang

# The benchmark: the program (RelWithDebInfo) beside its floor (its own
# bytes written back by a static program that does nothing else) and its
# peers, an ncurses replay of the same screens and dialog --menu, in
# pseudo-terminals; the start-ups also beside the floor linked dynamically
# and the program linked statically; then
# one print through a private spooler and the tour under callgrind. Prints
# one table (bench/README.md). The peers are built in this build only.
BENCH_PEERS := floor floor_dynamic quorlane_static ncurses_replay virtual_tour
BENCH_OPTIONS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DQUORLANE_BENCH_PEERS=ON
bench:
	scripts/ensure-packages build test bench $(COMPILER_PACKAGES)
	$(call configure,$(BENCH_BUILD),$(BENCH_OPTIONS) $(NO_LINK))
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target quorlane terminal_bench $(BENCH_PEERS)
	$(BENCH_BUILD)/bench/terminal_bench --program $(BENCH_BUILD)/src/quorlane \
	  --floor $(BENCH_BUILD)/bench/floor --dynamic-floor $(BENCH_BUILD)/bench/floor_dynamic \
	  --static-program $(BENCH_BUILD)/src/quorlane_static \
	  --replay $(BENCH_BUILD)/bench/ncurses_replay \
	  --virtual-tour $(BENCH_BUILD)/bench/virtual_tour \
	  --dialog "$$(command -v dialog)"

# web/tests/program_facts.json, the browser tests' copy of
# src/test_support/program_facts.h.
program-facts:
	scripts/ensure-packages build test $(COMPILER_PACKAGES)
	$(call configure,$(TEST_BUILD),$(TEST_OPTIONS))
	cmake --build $(TEST_BUILD) -j $(JOBS) --target program_facts_json
	$(TEST_BUILD)/src/test_support/program_facts_json >web/tests/program_facts.json

# The soak: the program of the test build under SOAK_SECONDS (60) of random
# keys, hostile bytes and window changes; SOAK_SEED replays a run.
SOAK_SECONDS ?= 60
soak:
	scripts/ensure-packages build test $(COMPILER_PACKAGES)
	$(call configure,$(TEST_BUILD),$(TEST_OPTIONS))
	cmake --build $(TEST_BUILD) -j $(JOBS) --target quorlane quorlane_soak
	SOAK_SECONDS=$(SOAK_SECONDS) $(TEST_BUILD)/tests/quorlane_soak $(TEST_BUILD)/src/quorlane

# The libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer),
# each run for FUZZ_SECONDS on a scratch copy of its seed corpus; see fuzz/README.md.
FUZZ_SECONDS ?= 60
FUZZ_BUILD := build/fuzz
FUZZ_TARGETS := key_decoder_fuzz line_input_fuzz text_number_fuzz renderer_fuzz terminfo_fuzz

fuzz:
	scripts/ensure-packages build test clang
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_TESTING=OFF -DQUORLANE_FUZZ=ON $(NO_LINK) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The release tarball: build/dist/quorlane-VERSION.tar.gz, the files git
# tracks at HEAD (VERSION being the CMake project's), and its SHA-256 sum
# beside it. dist-check unpacks it into an empty folder outside any git
# repository and runs `make test` there: a whole build, some minutes.
DIST_FOLDER := build/dist

dist:
	scripts/dist $(DIST_FOLDER)

dist-check: dist
	scripts/dist-check $(DIST_FOLDER) $(JOBS)

# The Debian source and binary packages (debian/), as a packager makes them:
# dpkg-buildpackage on an upstream tarball of the work tree's tracked files,
# in $(DEB_FOLDER) (scripts/deb), which then holds
# quorlane_<version>_<arch>.deb and .changes, the .dsc and the tarballs.
# Always with the distribution's compiler, whatever COMPILER says.
DEB_FOLDER := build/packages

deb:
	scripts/ensure-packages build package
	scripts/deb $(DEB_FOLDER) $(JOBS)

# The packages checked as a distribution would: lintian on the .changes, the
# program unpacked from the package, the desktop entry and the AppStream
# metadata, an installation under another prefix with DESTDIR, the
# package's tests under autopkgtest (which installs the package here and
# needs root), and a second build by reprotest that must give the same
# bytes (scripts/package-check).
package-check: deb
	scripts/package-check $(DEB_FOLDER) $(JOBS)

# PNG pictures of the real program for the README, in docs/.
screenshots:
	scripts/ensure-packages build screenshots $(COMPILER_PACKAGES)
	$(call configure,$(APP_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF $(NO_LINK))
	cmake --build $(APP_BUILD) -j $(JOBS)
	scripts/screenshots $(APP_BUILD)/src/quorlane docs

# The program in a web browser (see web/README.md): emscripten builds it to
# WebAssembly and web/assemble writes the static folder build/web/;
# web-serve serves it on 127.0.0.1:WEB_PORT; web-test runs the page in
# headless Chromium; web-screenshot takes docs/web.png.
WEB_BUILD := build/web-build
WEB_OUT := build/web
WEB_PORT ?= 8080
# emscripten's JavaScript tools need Debian's node modules (acorn).
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	command -v npm >/dev/null || scripts/ensure-packages web-npm
	cd web && npm ci --no-audit --no-fund

web: web/node_modules/.package-lock.json
	scripts/ensure-packages web
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DQUORLANE_WEB=ON \
	  -DCMAKE_BUILD_TYPE=Release $(NO_LINK) >/dev/null
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	web/assemble $(WEB_BUILD) $(WEB_OUT)

web-serve: web
	node web/serve.js $(WEB_OUT) $(WEB_PORT)

# The load figures (bytes, times) run on their own after the other browser
# tests, whose browsers would otherwise load the machine while they are taken.
WEB_LOAD_TEST := web/tests/load.test.js
WEB_TESTS := $(filter-out $(WEB_LOAD_TEST),$(wildcard web/tests/*.test.js))

web-test: web
	node --test $(WEB_TESTS)
	node --test $(WEB_LOAD_TEST)

web-screenshot: web
	node web/screenshot.js $(WEB_OUT) docs/web.png

SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

# The manual page passes mandoc's own check, and its text has no quotes
# run together: a quoting macro such as Dq takes the rest of its line, so
# that a second one on the line ends up inside the first, '("a, "b"")',
# which mandoc takes without a word.
lint:
	scripts/ensure-packages lint
	clang-format --dry-run -Werror $(SOURCES)
	cppcheck --std=c++20 --enable=warning,performance,portability --error-exitcode=1 --quiet \
	  -I src $(filter-out %_test.cpp,$(filter src/%.cpp,$(SOURCES)))
	mandoc -Tlint -Wwarning man/quorlane.1
	! mandoc -Tascii man/quorlane.1 | grep -n '""'
	scripts/check-ci-list
	scripts/check-licence-lines
	scripts/check-version

# clang-tidy (the checks in .clang-tidy) on every source of a build folder of
# its own: the test build's sources (the fuzz targets and the browser's
# devices among them) and the bench's ncurses peer; configured, not built.
# TIDY_PATHS="src/console tests" keeps to the sources at or under those paths.
TIDY_BUILD := $(BUILD_PREFIX)tidy
tidy:
	scripts/ensure-packages build test tidy $(COMPILER_PACKAGES)
	$(call configure,$(TIDY_BUILD),$(TEST_OPTIONS) -DQUORLANE_BENCH_PEERS=ON $(NO_LINK))
	JOBS=$(JOBS) scripts/tidy $(TIDY_BUILD) $(TIDY_PATHS)

format:
	clang-format -i $(SOURCES)

clean:
	rm -rf build
	if [ -L compile_commands.json ]; then rm compile_commands.json; fi
