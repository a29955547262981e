# Two commands do everything on a fresh Debian 12 machine:
#   make run [GAME=/path/to/game]   build and start the launcher
#   make test                       build and pass every test
JOBS ?= $(shell nproc)
CTEST_JOBS ?= 4
BUILD ?= build
GAME ?=

.PHONY: run test deps test-deps release test-plain test-asan test-tsan test-fuzz test-terminals tidy

deps:
	@./scripts/install-deps

test-deps: deps
	@./scripts/install-deps terminals

release: deps
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF >/dev/null
	cmake --build $(BUILD)/release -j$(JOBS) --target tarnwick demo_game

run: release
	@cd "$(if $(GAME),$(GAME),$(BUILD)/release/demo-game)" && exec "$(CURDIR)/$(BUILD)/release/tarnwick"

test: test-deps
	$(MAKE) --no-print-directory test-plain test-asan test-tsan test-fuzz test-terminals

test-plain:
	cmake -S . -B $(BUILD)/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/test -j$(JOBS)
	ctest --test-dir $(BUILD)/test --output-on-failure -j$(CTEST_JOBS)

test-asan:
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=address,undefined >/dev/null
	cmake --build $(BUILD)/asan -j$(JOBS)
	ctest --test-dir $(BUILD)/asan --output-on-failure -j$(CTEST_JOBS)

test-tsan:
	cmake -S . -B $(BUILD)/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=thread >/dev/null
	cmake --build $(BUILD)/tsan -j$(JOBS)
	ctest --test-dir $(BUILD)/tsan --output-on-failure -j$(CTEST_JOBS)

test-fuzz:
	CXX=clang++ cmake -S . -B $(BUILD)/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF -DTARNWICK_FUZZ=ON -DTARNWICK_SANITIZE=address,undefined >/dev/null
	cmake --build $(BUILD)/fuzz -j$(JOBS)
	ctest --test-dir $(BUILD)/fuzz --output-on-failure

tidy: deps
	JOBS=$(JOBS) BUILD=$(BUILD) ./scripts/tidy

# Runs the launcher in real terminals (X terminals on virtual X servers, foot
# under a headless sway, the Linux console in a QEMU guest) and checks the
# screen, keys and hand-back in each.
# test-terminals runs it on the plain test tree's launcher, as `make test` does.
.PHONY: terminal-matrix
terminal-matrix:
	@./scripts/install-deps terminals
	@./scripts/terminal-matrix

test-terminals:
	./scripts/terminal-matrix --launcher $(BUILD)/test/tarnwick

# Build the Debian package (build/package), check it with lintian, install,
# run, open its manual page and remove it again.
.PHONY: package
package:
	JOBS=$(JOBS) ./scripts/package-check
