# Every set-up step of a fresh machine is here: `make demo` runs a generation
# run on the bundled example and shows the bulletin, `make test` runs every test,
# `make check` the everyday loop of them.

BUILD ?= build
ASAN_BUILD ?= build-asan
DEB_BUILD ?= build-deb
LINT_BUILD ?= build-lint
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# make install: where, and under which staging root (for a package).
PREFIX ?= /usr/local
DESTDIR ?=
# More arguments of ctest for make test, make check and make sanitize, such
# as CTEST_ARGS='-R "[Vv]iew"' (the viewer's tests: -R is case-sensitive).
CTEST_ARGS ?=

# make's own "Entering directory" lines around every CMake step say nothing.
MAKEFLAGS += --no-print-directory

# A value as one word of the shell, whatever it holds (a blank, a quote):
# the paths above reach the shell only through it, and no make function
# that splits at blanks ever sees them.
sq = '$(subst ','\'',$(1))'
# A newline would end the recipe's line within a path: such a path is
# refused before any recipe runs.
define newline


endef
$(foreach v,PREFIX DESTDIR BUILD ASAN_BUILD DEB_BUILD LINT_BUILD,$(if $(findstring $(newline),$($(v))),$(error $(v) must not hold a newline)))

# Debian packages: what the program needs to build, what the unit and
# terminal tests add, and what the package tests add to those (systemd for
# systemd-analyze, which checks the units); clang-tidy and clang-format for
# the lint and the style.
BUILD_PACKAGES := cmake make g++ pkg-config libncurses-dev
DEB_PACKAGES := $(BUILD_PACKAGES) dpkg-dev
CHECK_PACKAGES := $(BUILD_PACKAGES) libgtest-dev tmux ansilove
TEST_PACKAGES := $(DEB_PACKAGES) libgtest-dev tmux ansilove lintian groff-base systemd strace
SANITIZE_PACKAGES := $(TEST_PACKAGES) clang libclang-rt-dev
LINT_PACKAGES := $(BUILD_PACKAGES) libgtest-dev clang clang-tidy-14
FORMAT_PACKAGES := clang-format-14

# The first step of every target that needs Debian packages: those missing
# are installed (as root or through sudo -n), else the target stops with the
# command that installs them. A new target (make lint, make format) names
# its own list the same way. Make expands a recipe whole before its first
# line runs, so a later line must not ask $(shell) about what this step may
# install: such questions are asked by the shell, at their own line.
need_packages = @sh contrib/make/packages.sh $(1)

# $(BUILD), the tree of make demo, make check and make test, is built
# without link-time optimization: with it, one source file touched costs a
# link step that optimizes the whole program again (some 14 s on 15 cores,
# against 3 s). All three configure it alike, so that switching between them
# rebuilds nothing. The speed figures are measured with it on: make bench's
# tree, make deb, make install and the package tests' own trees keep it, as
# does a tree configured by hand (the option's default).
EVERYDAY := -DKALLOBEE_LTO=OFF

# A build tree for running the programs only needs the tests where
# GoogleTest is there to build them (it is not among BUILD_PACKAGES).
WITH_TESTS = $(shell [ "$$(dpkg-query -W -f '$${db:Status-Status}' libgtest-dev 2>/dev/null)" = installed ] && echo ON || echo OFF)

.PHONY: all demo test check sanitize lint format format-check fuzz bench limits soak small explain-bench install uninstall deb clean

all: test

demo:
	$(call need_packages,$(BUILD_PACKAGES))
	cmake -S . -B $(call sq,$(BUILD)) -DKALLOBEE_WERROR=ON -DKALLOBEE_TESTS=$(WITH_TESTS) $(EVERYDAY)
	cmake --build $(call sq,$(BUILD)) --target kallobee kallobee-view -j$(JOBS)
	rm -rf $(call sq,$(BUILD)/demo) && mkdir -p $(call sq,$(BUILD)/demo) && cp examples/* $(call sq,$(BUILD)/demo/)
	cd $(call sq,$(BUILD)/demo) && ../trelko/kallobee DEMO.CFG
	@echo
	@echo "The bulletin is "$(call sq,$(BUILD)/demo/LASTCALL.BBS)" (made from "$(call sq,$(BUILD)/demo/ACTIVITY.LOG)" by DEMO.CFG)."
	@# The bulletin as the callers see it: full-screen on a terminal, else its screens as text.
	@if [ -t 0 ] && [ -t 1 ]; then \
	  echo "Showing it with kallobee-view: any key goes on, q ends."; \
	  $(call sq,$(BUILD)/trelko/kallobee-view) $(call sq,$(BUILD)/demo/LASTCALL.BBS); \
	else \
	  echo "Its screens as the callers see them (kallobee-view --dump):"; \
	  $(call sq,$(BUILD)/trelko/kallobee-view) --dump $(call sq,$(BUILD)/demo/LASTCALL.BBS); \
	fi

# The tests are asked for by name: a tree that make demo configured without
# GoogleTest (before this target installed it) would otherwise keep them
# out, and ctest would find none.
test:
	$(call need_packages,$(TEST_PACKAGES))
	cmake -S . -B $(call sq,$(BUILD)) -DKALLOBEE_WERROR=ON -DKALLOBEE_TESTS=ON $(EVERYDAY)
	cmake --build $(call sq,$(BUILD)) -j$(JOBS)
	ctest --test-dir $(call sq,$(BUILD)) --output-on-failure --no-tests=error -j$(JOBS) $(CTEST_ARGS)

# The everyday loop: the tests labelled unit and terminal, in the same tree.
# The package tests (label package), which build, install and package the
# project from a copy of the source tree, are left to make test.
check:
	$(call need_packages,$(CHECK_PACKAGES))
	cmake -S . -B $(call sq,$(BUILD)) -DKALLOBEE_WERROR=ON -DKALLOBEE_TESTS=ON $(EVERYDAY)
	cmake --build $(call sq,$(BUILD)) -j$(JOBS)
	ctest --test-dir $(call sq,$(BUILD)) --output-on-failure --no-tests=error -j$(JOBS) -L '^(unit|terminal)$$' $(CTEST_ARGS)

# The same tests built by clang under AddressSanitizer and UndefinedBehaviorSanitizer.
# LeakSanitizer reads its options split at blanks and colons, unless a
# value is quoted: the suppressions' path is, with whichever quote it lacks.
sanitize:
	$(call need_packages,$(SANITIZE_PACKAGES))
	CXX=clang++ cmake -S . -B $(call sq,$(ASAN_BUILD)) -DKALLOBEE_WERROR=ON -DKALLOBEE_SANITIZE=ON -DKALLOBEE_TESTS=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(call sq,$(ASAN_BUILD)) -j$(JOBS)
	supp="$$(pwd)/tests/lsan.supp"; case "$$supp" in *\'*) q='"';; *) q="'";; esac; \
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$$q$$supp$$q:print_suppressions=0" UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(call sq,$(ASAN_BUILD)) --output-on-failure --no-tests=error -j$(JOBS) $(CTEST_ARGS)

# clang-tidy with the checks of .clang-tidy over every source file, in a
# tree of its own that is configured for it and never built; any finding
# fails.
lint:
	$(call need_packages,$(LINT_PACKAGES))
	@sh contrib/make/lint.sh $(call sq,$(LINT_BUILD)) $(call sq,$(JOBS))

# The style of .clang-format, by clang-format 14: make format rewrites the
# files that differ from it, make format-check names them and fails.
format:
	$(call need_packages,$(FORMAT_PACKAGES))
	@sh contrib/make/format.sh apply

format-check:
	$(call need_packages,$(FORMAT_PACKAGES))
	@sh contrib/make/format.sh check

# The libFuzzer targets, each run for FUZZ_SECONDS at the same time.
FUZZ_SECONDS ?= 60
fuzz:
	$(call need_packages,$(SANITIZE_PACKAGES))
	bash fuzz/run.sh $(call sq,$(FUZZ_SECONDS))

# The speed and memory figures against wc -l and grep, the runs at the
# reader's limits, the soak over logs of 1, 2 and 4 GiB, where threads
# begin to pay, and what --explain=TEXT costs beside --explain.
bench:
	$(call need_packages,$(BUILD_PACKAGES))
	bash bench/run.sh
	bash bench/limits.sh
	bash bench/soak.sh
	bash bench/small.sh
	bash bench/explain.sh

explain-bench:
	$(call need_packages,$(BUILD_PACKAGES))
	bash bench/explain.sh

limits:
	$(call need_packages,$(BUILD_PACKAGES))
	bash bench/limits.sh

soak:
	$(call need_packages,$(BUILD_PACKAGES))
	bash bench/soak.sh

small:
	$(call need_packages,$(BUILD_PACKAGES))
	bash bench/small.sh

# Both programs, the three man pages, the README with its picture and
# examples/ under share/doc/kallobee, and the systemd units, whose ExecStart
# names PREFIX; share/kallobee/install_manifest.txt under the prefix lists
# every file and directory that the install made, for make uninstall, which
# needs nothing but that list (it works after make clean).
install:
	$(call need_packages,$(BUILD_PACKAGES))
	@sh contrib/make/install.sh install $(call sq,$(PREFIX)) $(call sq,$(DESTDIR)) $(call sq,$(BUILD)) $(call sq,$(JOBS)) $(WITH_TESTS)

uninstall:
	@sh contrib/make/install.sh uninstall $(call sq,$(PREFIX)) $(call sq,$(DESTDIR))

# A Debian package of the same install under /usr, built with Debian's
# hardening flags: $(DEB_BUILD)/kallobee_VERSION_ARCH.deb.
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb:
	$(call need_packages,$(DEB_PACKAGES))
	cmake -S . -B $(call sq,$(DEB_BUILD)) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DKALLOBEE_DEBIAN=ON \
	  -DKALLOBEE_TESTS=OFF -DKALLOBEE_WERROR=ON \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(call sq,$(DEB_BUILD)) --target kallobee kallobee-view kallobee_gzipped -j$(JOBS)
	rm -f $(call sq,$(DEB_BUILD))/kallobee_*.deb
	cd $(call sq,$(DEB_BUILD)) && cpack -G DEB
	@set -- $(call sq,$(DEB_BUILD))/kallobee_*.deb; deb=$$1; case "$$deb" in /*) ;; *) deb=./$$deb;; esac; \
	echo "The package is $$deb: check it with lintian $$deb, install it with apt install $$deb"

clean:
	rm -rf $(call sq,$(BUILD)) $(call sq,$(ASAN_BUILD)) $(call sq,$(DEB_BUILD)) $(call sq,$(LINT_BUILD)) build-fuzz
