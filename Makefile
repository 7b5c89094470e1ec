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
PACKAGES := build-essential cmake googletest libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev \
            clang-format pkg-config

.PHONY: all deps build run test bench format clean fuzz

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

# The demo: a short program run by the auto-runner, its results printed.
DEMO ?= examples/tour.alx
run: deps build
	@$(BUILD)/bin/AutoMlx32 --print $(DEMO)

test: deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps build
	@for b in $(BUILD)/bench/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then echo "== $$b"; "$$b" || exit 1; fi; \
	done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-san

# libFuzzer run of the expression compilers (needs clang; not part of `make test`).
FUZZ_SECONDS ?= 120
fuzz:
	@mkdir -p build-fuzz/corpus
	clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DLVX_SANITIZE=1 \
	  -DLVX_BUILDING_ENGINE -Ilumvex32/include -Ilumvex32/src -Iplatform/include \
	  fuzz/fuzz_compile.cpp lumvex32/src/*.cpp platform/src/*.cpp -o build-fuzz/fuzz_compile \
	  -ldl -lpthread
	build-fuzz/fuzz_compile -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=512 \
	  -dict=fuzz/expressions.dict build-fuzz/corpus
