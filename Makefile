# The whole set-up on a fresh Debian 12 machine:
#   make run   installs what is missing, builds and starts the program
#   make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build deps format clean

run: build
	@scripts/run-program.sh $(BUILD)/xo-net

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitized
	$(MAKE) --no-print-directory fuzz-check

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)

# The benchmarks, not part of `make test`: a release build of their own (with Google Benchmark)
# and the tables of every figure beside its reference, printed and written into
# docs/benchmarks.md.
BENCH_BUILD ?= build-bench
.PHONY: bench
bench:
	@scripts/install-deps.sh libbenchmark-dev
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DXO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench_programs
	python3 bench/run-bench.py $(BENCH_BUILD)

# The .deb of what `cmake --install` puts under /usr, made with CPack in $(BUILD).
.PHONY: package
package: build
	cd $(BUILD) && cpack -G DEB

# Two copies play a short whole game under Xvfb, driven as two people would, and the pictures
# of its main moments land in $(BUILD)/demo.
.PHONY: demo
demo: build
	python3 tests/e2e/two_copies.py --screenshots $(BUILD)/demo $(BUILD)/xo-net

# Every test once more on a build under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (part of `make test`): a report ends the process that made it with a failure.
# Leaks that are the platform's own are listed in tests/lsan.supp.
ASAN_BUILD ?= build-asan
SANITIZE = -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
SANITIZER_ENV = \
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
.PHONY: test-sanitized
test-sanitized: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS="$(SANITIZE) -D_GLIBCXX_ASSERTIONS" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE)"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The libFuzzer harnesses of the two reading rules and of xo-bot's engine (fuzz/), built with
# clang. `make test` runs each for FUZZ_RUNS inputs from the starting corpus (the engine's for a
# fifth of them); `make fuzz FUZZ_SECONDS=N` runs each for N seconds, growing the corpus kept in
# $(FUZZ_BUILD)/corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 50000
FUZZ_SECONDS ?= 600
.PHONY: fuzz fuzz-build fuzz-check
fuzz-build:
	@scripts/install-deps.sh clang-14 libclang-rt-14-dev
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-check: fuzz-build
	fuzz/run-fuzzers.sh $(FUZZ_BUILD) runs $(FUZZ_RUNS)

fuzz: fuzz-build
	fuzz/run-fuzzers.sh $(FUZZ_BUILD) seconds $(FUZZ_SECONDS)

# A match of xo-bot against an engine of the brain protocol of five-in-a-row tournaments,
# refereed by bench_vs: `make bench-vs ENGINE=../shared/sparring/pbrain-rapfi`. GAMES a board
# size (who moves first alternating), THINK_MS a move for each side, LEVEL xo-bot's level,
# ENGINE_NODES holds the engine to that many positions a move (without it, the two matches the
# engine's goals are judged on: at equal time and with the engine held to 20,000 positions, and
# the goals' table), BOT_NODES xo-bot, VS_JOBS games at a time.
ENGINE ?=
GAMES ?= 20
THINK_MS ?= 1000
LEVEL ?= 5
BOARDS ?= 15,20
ENGINE_NODES ?=
BOT_NODES ?= 0
VS_JOBS ?= 4
.PHONY: bench-vs
bench-vs:
	@test -n "$(ENGINE)" || { echo "make bench-vs ENGINE=path/to/pbrain-engine [GAMES=N THINK_MS=N]"; exit 2; }
	@scripts/install-deps.sh libbenchmark-dev
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DXO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench_vs xo-bot
	python3 bench/run-bench.py $(BENCH_BUILD) --vs "$(ENGINE)" --games $(GAMES) \
		--think-ms $(THINK_MS) --vs-level $(LEVEL) --vs-boards $(BOARDS) \
		$(if $(ENGINE_NODES),--vs-engine-nodes $(ENGINE_NODES),--vs-goals) --vs-bot-nodes $(BOT_NODES) --jobs $(VS_JOBS)
