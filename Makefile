# Thin wrapper over CMake + Ninja.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all configure tevkoc example test bench sanitize fuzz fuzz-irgen clean

all: tevkoc

configure:
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

tevkoc: configure
	@cmake --build $(BUILD) --target tevkoc -j $(JOBS)

# The main job: compile the bundled example to IR.
example: tevkoc
	cd examples/first && ../../$(BUILD)/bin/tevkoc main.py --target atmega328p --emit-ir out/first.mir

# Quiet: on a terminal the build shows Ninja's one status line, elsewhere
# only warnings and errors; the test run prints each failing test in full and
# otherwise one summary line (the whole log stays in $(BUILD)/test-run.log).
NINJA_QUIET := $(shell ninja --help 2>&1 | grep -q -e --quiet && echo --quiet)
PASSED_LINES := '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +\#[0-9]+: .* Passed +[0-9.]+ sec$$|^Test project |^Total Test time|^$$'

test: configure
	@if [ -t 1 ]; then cmake --build $(BUILD) -j $(JOBS); else cmake --build $(BUILD) -j $(JOBS) -- $(NINJA_QUIET); fi
	@cd $(BUILD) && { ctest --output-on-failure -j $(JOBS) > test-run.log 2>&1; status=$$?; \
	  grep -vE $(PASSED_LINES) test-run.log; exit $$status; }

bench:
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEVKO_BENCH=ON -DTEVKO_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/*_bench; do $$b; done
	@python3 bench/whole_compile.py --tevkoc build-bench/bin/tevkoc

# A short libFuzzer run over lex + parse (clang, sanitizers on); FUZZ_SECONDS to change.
# Then a second run over long inputs, which the first cuts at 4,096 bytes: the
# long-line seeds (chains of thousands of operators, lines of thousands of
# statements) reach the target whole there; FUZZ_LONG_SECONDS and
# FUZZ_LONG_MAX_LEN to change. Its corpus is kept apart from the short one.
FUZZ_SECONDS ?= 60
FUZZ_LONG_SECONDS ?= 60
FUZZ_LONG_MAX_LEN ?= 262144
fuzz:
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTEVKO_FUZZ=ON -DTEVKO_SANITIZE=ON -DTEVKO_TESTS=OFF >/dev/null
	@cmake --build build-fuzz --target parse_fuzzer -j $(JOBS)
	@mkdir -p build-fuzz/corpus build-fuzz/corpus-long
	build-fuzz/tests/fuzz/parse_fuzzer -dict=tests/fuzz/parse.dict -max_len=4096 -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus tests/fuzz/seeds
	build-fuzz/tests/fuzz/parse_fuzzer -dict=tests/fuzz/parse.dict -max_len=$(FUZZ_LONG_MAX_LEN) -timeout=30 -max_total_time=$(FUZZ_LONG_SECONDS) build-fuzz/corpus-long tests/fuzz/seeds

# The same over IR generation, seeded with the lit fixture programs and the
# parser's seeds, long lines included.
fuzz-irgen:
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTEVKO_FUZZ=ON -DTEVKO_SANITIZE=ON -DTEVKO_TESTS=OFF >/dev/null
	@cmake --build build-fuzz --target irgen_fuzzer -j $(JOBS)
	@mkdir -p build-fuzz/irgen-corpus build-fuzz/irgen-corpus-long build-fuzz/irgen-seeds
	@find tests/lit tests/irgen/programs tests/fuzz/seeds -name '*.py' -not -path '*/helpers/*' -exec cp {} build-fuzz/irgen-seeds/ \; 2>/dev/null; true
	build-fuzz/tests/fuzz/irgen_fuzzer -dict=tests/fuzz/parse.dict -max_len=4096 -timeout=10 -max_total_time=$(FUZZ_SECONDS) build-fuzz/irgen-corpus build-fuzz/irgen-seeds
	build-fuzz/tests/fuzz/irgen_fuzzer -dict=tests/fuzz/parse.dict -max_len=$(FUZZ_LONG_MAX_LEN) -timeout=30 -max_total_time=$(FUZZ_LONG_SECONDS) build-fuzz/irgen-corpus-long build-fuzz/irgen-seeds

sanitize:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DTEVKO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

clean:
	rm -rf build build-bench build-asan build-fuzz build-ci build-ci-clang build-ci-fuzz
