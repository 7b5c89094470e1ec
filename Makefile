# Thin wrapper over CMake; see README.md.
SAN ?= 0
ifeq ($(SAN),1)
BUILD ?= build-san
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DLVX_SANITIZE=ON
else
BUILD ?= build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
JOBS ?= $(shell nproc)

# Debian packages the build, the tests and the benchmarks need.
PACKAGES := build-essential cmake libasmjit-dev googletest libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev \
            clang-format pkg-config fonts-wqy-microhei libgsl-dev libmuparser-dev qt6-translations-l10n clang

.PHONY: all deps build build-clang run test test-threads bench format check-format clean fuzz \
        messages

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

build:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The deliverables built by clang (no tests, benchmarks or examples), so that the tree
# keeps building with both compilers.
CLANG_BUILD ?= build-clang
build-clang: deps
	@cmake -S . -B $(CLANG_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS)

# The demo: a short program run by the auto-runner, its results printed.
DEMO ?= examples/tour.alx
run: deps build
	@$(BUILD)/bin/AutoMlx32 --print $(DEMO)

test: deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The thread-sanitizer build of the engine, the module compiler, the utility library
# and the auto-runner, with their tests: programs run while other threads or signals
# stop them, the gate is taken from several threads. The sanitizer holds a signal back
# until the thread runs instrumented code, which generated code is not: the auto-runner's
# signal tests run without the machine-code tier, whose loops would never see the stop.
TSAN_BUILD ?= build-tsan
TSAN_TESTS := lumvex32_tests mlumvex32_tests olx32_tests automlx32_tests
test-threads: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLVX_SANITIZE_THREAD=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	@cd $(TSAN_BUILD)/tests && export TSAN_OPTIONS="halt_on_error=1 $$TSAN_OPTIONS" && \
	  ./lumvex32_tests --gtest_brief=1 && ./mlumvex32_tests --gtest_brief=1 && \
	  ./olx32_tests --gtest_brief=1 && \
	  LUMVEX_JIT=0 ./automlx32_tests --gtest_brief=1 --gtest_filter='Loops/Interrupt*:StopAnytime*'

bench: deps build
	@for b in $(BUILD)/bench/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then echo "== $$b"; "$$b" || exit 1; fi; \
	done

# docs/MESSAGES.md, the message reference, generated from the programs' texts.
messages:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target messages_md
	@$(BUILD)/tools/messages_md > docs/MESSAGES.md.new && mv docs/MESSAGES.md.new docs/MESSAGES.md

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails and lists the tracked .cpp and .h files that clang-format would change (`make
# format` or `clang-format -i FILE` formats them); changes nothing.
check-format: deps
	@unformatted=$$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run 2>&1 | \
	  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: .*\[-Wclang-format-violations\]$$/\1/p' | sort -u); \
	if [ -n "$$unformatted" ]; then \
	  echo "not formatted by .clang-format:"; echo "$$unformatted" | sed 's/^/  /'; exit 1; \
	fi

clean:
	rm -rf build build-san build-tsan build-clang

# libFuzzer runs (need clang; not part of `make test`), FUZZ_SECONDS each: the expression
# compilers, the machine-code tier against the interpreter on the same corpus, then
# whole programs through the deliverables. CMake builds the targets (fuzz/, LVX_FUZZ)
# in FUZZ_DIR with clang, where everything carries the sanitizers and the fuzzer's
# coverage; the module target loads the deliverables of that build, or those of
# FUZZ_BIN (FUZZ_BIN=$(BUILD)/bin after `make build`: no coverage of the libraries then,
# and no leak check, which cannot see the low-address pool of a plain build).
# Crashes, leaks and hangs of the module target are written to fuzz/findings/.
FUZZ_SECONDS ?= 120
FUZZ_DIR ?= build-fuzz
FUZZ_BIN ?= $(FUZZ_DIR)/bin
FUZZ_LEAKS := $(if $(filter $(FUZZ_DIR)/bin,$(FUZZ_BIN)),,-detect_leaks=0)
fuzz:
	@mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/module_corpus fuzz/findings
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLVX_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_compile fuzz_tiers fuzz_module
	$(FUZZ_DIR)/fuzz/fuzz_compile -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=512 \
	  -dict=fuzz/expressions.dict $(FUZZ_DIR)/corpus
	$(FUZZ_DIR)/fuzz/fuzz_tiers -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=512 \
	  -dict=fuzz/expressions.dict $(FUZZ_DIR)/corpus
	LVX_FUZZ_BIN=$(abspath $(FUZZ_BIN)) $(FUZZ_DIR)/fuzz/fuzz_module \
	  -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=2048 \
	  -dict=fuzz/modules.dict -artifact_prefix=fuzz/findings/module- $(FUZZ_LEAKS) \
	  $(FUZZ_DIR)/module_corpus fuzz/module_corpus
