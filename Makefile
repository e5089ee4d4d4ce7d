# Set-up, build and test. `make test` is what CI runs.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 20
CMAKE_FLAGS ?=

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_DIR ?= $(HOME)/.cache/ccache

.PHONY: all deps build test test-asan fuzz fuzz-smoke run clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) --no-print-directory fuzz-smoke

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DQEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 900

# Every libFuzzer target, built with clang under ASan, runs FUZZ_SECONDS on its corpus.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQEL_FUZZ=ON -DQEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	@set -e; targets=$$(cut -d'|' -f1 $(FUZZ_BUILD)/fuzz-targets.txt | grep . || true); \
	if [ -z "$$targets" ]; then echo "no fuzz targets"; exit 0; fi; \
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $$targets; \
	while IFS='|' read -r name corpus; do \
	  [ -n "$$name" ] || continue; \
	  work=$(FUZZ_BUILD)/corpus-$$name; mkdir -p $$work; \
	  echo "fuzz: $$name for $(FUZZ_SECONDS)s"; \
	  ASAN_OPTIONS=detect_leaks=1 $(FUZZ_BUILD)/$$(find $(FUZZ_BUILD) -name $$name -type f -perm -u+x -printf '%P\n' | head -1) \
	    -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -artifact_prefix=$$work/ $$work $$corpus >$$work.log 2>&1 \
	    || { tail -40 $$work.log; exit 1; }; \
	  tail -1 $$work.log; \
	done < $(FUZZ_BUILD)/fuzz-targets.txt

fuzz-smoke:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)

run: build
	@echo "make run: the card path is not built yet"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
