# The two commands: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
JOBS       ?= $(shell nproc)
GENERATOR  := -G Ninja
LAUNCHER    = $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
FUZZ_SECONDS ?= 20

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone (CMake target tl_program): the executable, the rule editor, every library
# it loads at run time and the whole shipped program folder; no test suite (`make test` builds
# those).
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tl_program
	@$(BUILD)/bin/tenderloom

# CTest runs each test suite as one process; the summary after it lists every skipped test with
# its reason and counts the single tests.
test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS); \
	  bash $(CURDIR)/scripts/test-summary.sh . $$?

bench: deps
	@cmake -S . -B $(BUILD)-bench $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON -DTL_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/benchbin/*; do [ -x "$$b" ] && echo "== $$b" && "$$b" || exit 1; done

# Each target runs FUZZ_SECONDS under ASan and UBSan. New inputs go to $(BUILD)-fuzz/corpus/<target>
# (kept between runs); the committed seeds of fuzz/corpus/<target> and generated ones in
# $(BUILD)-fuzz/fuzzseeds/<target> are read as well.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_FUZZ=ON \
	  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_all
	@for f in $(BUILD)-fuzz/fuzzbin/*; do [ -x "$$f" ] || continue; echo "== $$f"; \
	  name=$$(basename $$f); mkdir -p $(BUILD)-fuzz/corpus/$$name; \
	  seeds=$(BUILD)-fuzz/fuzzseeds/$$name; [ -d "$$seeds" ] || seeds=; \
	  kept=fuzz/corpus/$$name; [ -d "$$kept" ] || kept=; \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) $(BUILD)-fuzz/corpus/$$name $$kept $$seeds || exit 1; done

clean:
	@rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz
