# Set-up, build and test. `make test` is what CI runs.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
# Many tests wait on readers, windows and servers more than they compute:
# at least six run at once, also on two cores.
CTEST_JOBS ?= $(shell n=$(JOBS); [ $$n -ge 6 ] && echo $$n || echo 6)
FUZZ_SECONDS ?= 20
# The smoke run in `make test` shares one budget (seconds) across every target.
FUZZ_SMOKE_BUDGET ?= 150
FUZZ_BUDGET ?=
FUZZ_JOBS ?= $(JOBS)
CMAKE_FLAGS ?=

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_DIR ?= $(HOME)/.cache/ccache

.PHONY: all deps build test test-asan fuzz fuzz-build fuzz-run fuzz-smoke run bench bench-cms bench-pdf bench-pades bench-transfer bench-textconv clean

all: build

deps:
	@scripts/install-deps

# The layer check reads the link lines from CMake's file API: its query is
# in place before configure.
build: deps
	@mkdir -p $(BUILD)/.cmake/api/v1/query && touch $(BUILD)/.cmake/api/v1/query/codemodel-v2
	@scripts/phase configure cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@scripts/phase build cmake --build $(BUILD) -j $(JOBS)

# Each phase's time is printed as it ends and once more, together, at the end.
# Most tests wait on readers, windows and servers more than they compute:
# the fuzz build runs beside ctest at the lowest priority and takes what
# processor time the tests leave.
test: export PHASE_LOG := $(abspath $(BUILD))/phase-times.txt
test:
	@mkdir -p $(BUILD) && : >$(PHASE_LOG)
	@scripts/phase install-deps scripts/install-deps
	@$(MAKE) --no-print-directory build
	@nice -n 19 $(MAKE) --no-print-directory fuzz-build >$(BUILD)/fuzz-build.log 2>&1 & fuzz=$$!; \
	status=0; (cd $(BUILD) && $(CURDIR)/scripts/phase ctest ctest --output-on-failure -j $(CTEST_JOBS) --timeout 600) || status=$$?; \
	fuzz_status=0; wait $$fuzz || fuzz_status=$$?; \
	grep '^phase ' $(BUILD)/fuzz-build.log >&2 || true; \
	if [ $$fuzz_status -ne 0 ]; then tail -60 $(BUILD)/fuzz-build.log; echo "fuzz build failed"; exit 1; fi; \
	exit $$status
	@$(MAKE) --no-print-directory fuzz-run FUZZ_BUDGET=$(FUZZ_SMOKE_BUDGET)
	@echo "Time per phase:"; cat $(PHASE_LOG)

test-asan: deps
	@mkdir -p $(ASAN_BUILD)/.cmake/api/v1/query && touch $(ASAN_BUILD)/.cmake/api/v1/query/codemodel-v2
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DQEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/testing/support/lsan.supp ctest --output-on-failure -j $(JOBS) --timeout 900

# Every libFuzzer target, built with clang under ASan, runs FUZZ_SECONDS on its
# corpus, FUZZ_JOBS at a time; with FUZZ_BUDGET set, the budget is the
# fuzzing time of all of them together (scripts/fuzz-run).
fuzz: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run

fuzz-build: deps
	@CC=clang CXX=clang++ scripts/phase fuzz-configure cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQEL_FUZZ=ON -DQEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	@set -e; targets=$$(cut -d'|' -f1 $(FUZZ_BUILD)/fuzz-targets.txt | grep . || true); \
	if [ -z "$$targets" ]; then echo "no fuzz targets"; exit 0; fi; \
	scripts/phase fuzz-build cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $$targets

fuzz-run:
	@scripts/fuzz-run $(FUZZ_BUILD) $(FUZZ_SECONDS) "$(FUZZ_BUDGET)" $(FUZZ_JOBS)

fuzz-smoke: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run FUZZ_BUDGET=$(FUZZ_SMOKE_BUDGET)

# On one simulated Starcos 3.7 card (in use) behind a private pcscd: the card
# core's console program, the token through our PKCS#11 module, and a PDF file
# signed with the card's key through libQelPennon.so, checked by pdfsig
# (scripts/run-card; keys, PIN and test CA drawn afresh).
run: build
	@scripts/run-card $(BUILD)

# Every benchmark: our figure beside the peer's on the same input.
bench: bench-cms bench-pdf bench-pades bench-transfer bench-textconv

# Detached SHA-256 signing of a 100 MB file against `openssl cms -sign`;
# on demand only, never part of `make test`.
bench-cms: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target cms-bench
	$(BUILD)/crypt2/cms-bench

# Page count of a 10,000-page PDF against `qpdf --show-npages` and an
# incremental save of a 50 MB PDF against `cp --reflink=never`; on demand
# only, never part of `make test`.
bench-pdf: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target pdf-bench
	$(BUILD)/pdfcore/pdf-bench

# PAdES-BES signing of a 50 MB PDF with a software key against `cp` plus
# `sha256sum`; on demand only, never part of `make test`.
bench-pades: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target pades-bench
	$(BUILD)/pennon/pades-bench

# Peak memory of a 200 MB download into the signing extension's content
# store and of its upload beside the body's size (goal at most 2.5x); on
# demand only, never part of `make test`.
bench-transfer: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target transfer-bench
	$(BUILD)/pennonext/transfer-bench pennonext/tests/content_peer.py

# The text conversions on 4 MiB of Czech text against `iconv(1)` on the
# same file; on demand only, never part of `make test`.
bench-textconv: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target textconv-bench
	$(BUILD)/platform/textconv-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
