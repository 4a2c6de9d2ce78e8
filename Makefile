# The two set-up commands: `make test` builds and passes every test; `make run`
# builds and runs the program. Both install the Debian packages they need.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
APP_BUILD := build/app
TEST_BUILD := build/test
SANITIZE_BUILD := build/sanitize
BENCH_BUILD := build/bench

.PHONY: all run app test test-sanitize lint format clean bench

all: app

app:
	scripts/ensure-packages build
	cmake -S . -B $(APP_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(APP_BUILD) -j $(JOBS)

run: app
	@test -x $(APP_BUILD)/src/quorlane || { echo "make run: the program is not part of the build yet" >&2; exit 1; }
	$(APP_BUILD)/src/quorlane

test:
	scripts/ensure-packages build test
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	scripts/ensure-packages build test
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DQUORLANE_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The terminal benchmark on the real program, in 24-bit and in 16 colours.
bench:
	scripts/ensure-packages build test
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target quorlane terminal_bench
	COLORTERM=truecolor $(BENCH_BUILD)/bench/terminal_bench $(BENCH_BUILD)/src/quorlane -- '\x1b[B'
	COLORTERM= $(BENCH_BUILD)/bench/terminal_bench $(BENCH_BUILD)/src/quorlane -- '\x1b[B'

SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

lint:
	scripts/ensure-packages lint
	clang-format --dry-run -Werror $(SOURCES)
	cppcheck --std=c++20 --enable=warning,performance,portability --error-exitcode=1 --quiet \
	  -I src $(filter-out %_test.cpp,$(filter src/%.cpp,$(SOURCES)))

format:
	clang-format -i $(SOURCES)

clean:
	rm -rf build
