# Thin wrapper over CMake + Ninja.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all configure tevkoc example test bench sanitize fuzz fuzz-irgen fuzz-programs clean

all: tevkoc

configure:
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

# Quiet: on a terminal the build shows Ninja's one status line, elsewhere
# only warnings and errors; the test run prints each failing test in full and
# otherwise one summary line (the whole log stays in $(BUILD)/test-run.log).
NINJA_QUIET := $(shell ninja --help 2>&1 | grep -q -e --quiet && echo --quiet)
PASSED_LINES := '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +\#[0-9]+: .* Passed +[0-9.]+ sec$$|^Test project |^Total Test time|^$$'
# cmake --build with the quietness above; append the targets.
BUILD_QUIETLY = if [ -t 1 ]; then cmake --build $(BUILD) -j $(JOBS) $(1); else cmake --build $(BUILD) -j $(JOBS) $(1) -- $(NINJA_QUIET); fi

tevkoc: configure
	@$(call BUILD_QUIETLY,--target tevkoc)

# The main job: compile the bundled example to IR (the examples' chip module
# and library are in examples/lib).
example: tevkoc
	cd examples/first && ../../$(BUILD)/bin/tevkoc main.py -I ../lib --target atmega328p --emit-ir out/first.mir

test: configure
	@$(call BUILD_QUIETLY,)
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

# Random programs of the typed subset against CPython: SEEDS programs from
# FIRST_SEED; failing ones are reduced and saved to $(BUILD)/programgen-failures.
SEEDS ?= 5000
FIRST_SEED ?= 1
fuzz-programs: configure
	@cmake --build $(BUILD) --target run_program -j $(JOBS)
	@python3 tests/programgen/fuzz_programs.py --runner $(BUILD)/tests/run_program --seeds $(FIRST_SEED):$(SEEDS) \
	  --jobs $(JOBS) --save $(BUILD)/programgen-failures --reduce --refusals

# With clang when the machine has it (its sanitizers are the fuzz targets'
# too); SANITIZE_CXX to choose. The compiler is chosen when build-asan is
# first configured.
SANITIZE_CXX ?= $(shell command -v clang++ 2>/dev/null)
sanitize:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DTEVKO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	  $(if $(SANITIZE_CXX),-DCMAKE_CXX_COMPILER=$(SANITIZE_CXX))"

clean:
	rm -rf build build-bench build-asan build-fuzz build-ci build-ci-clang build-ci-fuzz
