# Every set-up step of a fresh machine is here: `make demo` runs a generation
# run on the bundled example and shows the bulletin, `make test` runs every test.

BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages: what the program needs to build, and what the tests add.
BUILD_PACKAGES := cmake make g++ pkg-config libncurses-dev
TEST_PACKAGES := $(BUILD_PACKAGES) libgtest-dev tmux
SANITIZE_PACKAGES := $(TEST_PACKAGES) clang libclang-rt-dev

define check_packages
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Missing Debian packages:$$missing"; \
	  echo "Install them with: sudo apt-get install$$missing"; \
	  exit 1; \
	fi
endef

.PHONY: all demo test sanitize fuzz bench limits soak small install clean

all: test

demo:
	$(call check_packages,$(BUILD_PACKAGES))
	cmake -S . -B $(BUILD) -DKALLOBEE_WERROR=ON
	cmake --build $(BUILD) --target kallobee kallobee-view -j$(JOBS)
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo && cp examples/* $(BUILD)/demo/
	cd $(BUILD)/demo && ../trelko/kallobee DEMO.CFG
	@echo
	@echo "The bulletin is $(BUILD)/demo/LASTCALL.BBS (made from $(BUILD)/demo/ACTIVITY.LOG by DEMO.CFG)."
	@# The bulletin as the callers see it: full-screen on a terminal, else its screens as text.
	@if [ -t 0 ] && [ -t 1 ]; then \
	  echo "Showing it with kallobee-view: any key goes on, q ends."; \
	  $(BUILD)/trelko/kallobee-view $(BUILD)/demo/LASTCALL.BBS; \
	else \
	  echo "Its screens as the callers see them (kallobee-view --dump):"; \
	  $(BUILD)/trelko/kallobee-view --dump $(BUILD)/demo/LASTCALL.BBS; \
	fi

test:
	$(call check_packages,$(TEST_PACKAGES))
	cmake -S . -B $(BUILD) -DKALLOBEE_WERROR=ON
	cmake --build $(BUILD) -j$(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The same tests built by clang under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(call check_packages,$(SANITIZE_PACKAGES))
	CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DKALLOBEE_WERROR=ON -DKALLOBEE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# The libFuzzer targets, each run for FUZZ_SECONDS at the same time.
FUZZ_SECONDS ?= 60
fuzz:
	$(call check_packages,$(SANITIZE_PACKAGES))
	bash fuzz/run.sh $(FUZZ_SECONDS)

# The speed and memory figures against wc -l and grep, the runs at the
# reader's limits, the soak over logs of 1, 2 and 4 GiB, and where threads
# begin to pay.
bench:
	$(call check_packages,$(BUILD_PACKAGES))
	bash bench/run.sh
	bash bench/limits.sh
	bash bench/soak.sh
	bash bench/small.sh

limits:
	$(call check_packages,$(BUILD_PACKAGES))
	bash bench/limits.sh

soak:
	$(call check_packages,$(BUILD_PACKAGES))
	bash bench/soak.sh

small:
	$(call check_packages,$(BUILD_PACKAGES))
	bash bench/small.sh

install:
	$(call check_packages,$(BUILD_PACKAGES))
	cmake -S . -B $(BUILD) -DKALLOBEE_WERROR=ON
	cmake --build $(BUILD) --target kallobee kallobee-view -j$(JOBS)
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
