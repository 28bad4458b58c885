# The two commands of the README, and the benchmarks.
#   make        build the release programs and the tool (build/release), run nothing
#   make run    build the release program and start it on rostra.dbf
#   make test   the whole suite: every test under AddressSanitizer and
#               UndefinedBehaviorSanitizer, again under ThreadSanitizer, then the fuzz targets
#               side by side; the tests of each build run in parallel
#   make asan   build with AddressSanitizer and UndefinedBehaviorSanitizer (clang, in the same
#               tree as the fuzz targets) and run every test
#   make tsan   build with ThreadSanitizer and run every test
#   make fuzz   build the fuzz targets and run them side by side for FUZZ_SECONDS (longer runs)
#   make bench  build in Release and print the table of benchmark figures beside abook's,
#               then the companion tool's table (make bench-tool: that one alone)
BUILD_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev libcairo2-dev libcups2-dev libicu-dev
TEST_PACKAGES  := libgtest-dev libvterm-dev clang libclang-rt-14-dev groff-base man-db file dpkg-dev \
                  cups-daemon cups-client python3-vobject khard locales \
                  fonts-dejavu-core cups-ipp-utils cups-filters poppler-utils dbus-daemon \
                  radicale vdirsyncer
RUN_PACKAGES   := cups-client fonts-dejavu-core
ARGS ?=
FUZZ_SECONDS ?= 120
TEST_FUZZ_SECONDS ?= 20
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test asan tsan fuzz fuzz-run bench bench-tool deps-run deps-test clean install uninstall package

all: deps-run
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DROSTRA_TESTS=OFF >/dev/null
	cmake --build build/release --target rostra rostram rostra-tool

run: deps-run
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DROSTRA_TESTS=OFF >/dev/null
	cmake --build build/release --target rostra rostram
	./build/release/rostra $(ARGS)

test: deps-test
	$(MAKE) --no-print-directory asan
	$(MAKE) --no-print-directory tsan
	$(MAKE) --no-print-directory fuzz-run FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)

# One clang tree holds both the sanitized tests and the fuzz targets, so the suite and the
# fuzzing share a build.
CHECK_TREE := build/check
asan: deps-test
	cmake -S . -B $(CHECK_TREE) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DROSTRA_FUZZ=ON -DROSTRA_SANITIZE=address,undefined >/dev/null
	cmake --build $(CHECK_TREE)
	cd $(CHECK_TREE) && ctest -j$(JOBS) --output-on-failure

tsan: deps-test
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROSTRA_SANITIZE=thread >/dev/null
	cmake --build build/tsan
	cd build/tsan && ctest -j$(JOBS) --output-on-failure

fuzz: deps-test
	cmake -S . -B $(CHECK_TREE) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DROSTRA_FUZZ=ON -DROSTRA_SANITIZE=address,undefined >/dev/null
	cmake --build $(CHECK_TREE) --target fuzz_load fuzz_keys fuzz_decoder
	$(MAKE) --no-print-directory fuzz-run

# The three targets run side by side, each from its seeds (and the crashes kept as seeds);
# new inputs go to a scratch folder, so the seeds in the tree change only by hand.
fuzz-run:
	@fail=0; pids=; for t in load keys decoder; do \
	  mkdir -p $(CHECK_TREE)/work/$$t; \
	  ./$(CHECK_TREE)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=$(CHECK_TREE)/$$t- $(CHECK_TREE)/work/$$t fuzz/corpus/$$t \
	    >$(CHECK_TREE)/$$t.log 2>&1 & pids="$$pids $$!"; \
	done; \
	for p in $$pids; do wait $$p || fail=1; done; \
	for t in load keys decoder; do \
	  echo "fuzz_$$t: $$(grep -E '^(Done|==)' $(CHECK_TREE)/$$t.log | tail -1)"; \
	  grep -q '^Done' $(CHECK_TREE)/$$t.log || { tail -30 $(CHECK_TREE)/$$t.log; fail=1; }; \
	done; exit $$fail

# One table: the programs in a pseudo-terminal beside abook, and the in-process benchmarks.
bench:
	@./.ci/need $(BUILD_PACKAGES) fonts-dejavu-core abook libbenchmark-dev libvterm-dev
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DROSTRA_BENCH=ON -DROSTRA_TESTS=OFF >/dev/null
	cmake --build build/bench --target rostra rostra-tool ptydrive micro >/dev/null
	./build/bench/bench/micro --benchmark_format=csv >build/bench/micro.csv 2>/dev/null
	./build/bench/bench/ptydrive --rostra build/bench/rostra --work build/bench/work --micro build/bench/micro.csv \
	  --tool build/bench/rostra-tool
	$(MAKE) --no-print-directory bench-tool

# The companion tool at a hundred thousand and a million people (about 1 GB in build/bench/tool).
bench-tool:
	@./.ci/need $(BUILD_PACKAGES) abook libbenchmark-dev
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DROSTRA_BENCH=ON -DROSTRA_TESTS=OFF >/dev/null
	cmake --build build/bench --target rostra-tool toolbench >/dev/null
	./build/bench/bench/toolbench --tool build/bench/rostra-tool --work build/bench/tool

deps-run:
	@./.ci/need $(BUILD_PACKAGES) $(RUN_PACKAGES)

deps-test:
	@./.ci/need $(BUILD_PACKAGES) $(TEST_PACKAGES)

clean:
	rm -rf build

# Installation and packaging, from the release build of `make run`:
#   make install    the programs and their manual pages under PREFIX (DESTDIR to stage)
#   make uninstall  removes exactly the files that install puts there (same PREFIX, DESTDIR)
#   make package    the Debian package build/release/rostra_VERSION_ARCH.deb, then lintian
PREFIX ?= /usr/local
DESTDIR ?=
RELEASE_BUILD = cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DROSTRA_TESTS=OFF >/dev/null && \
  cmake --build build/release
STAGE := $(CURDIR)/build/release/uninstall-stage

install:
	@./.ci/need $(BUILD_PACKAGES)
	$(RELEASE_BUILD)
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# The list of files comes from the install rules themselves, staged aside.
uninstall:
	@./.ci/need $(BUILD_PACKAGES)
	$(RELEASE_BUILD)
	rm -rf "$(STAGE)"
	DESTDIR="$(STAGE)" cmake --install build/release --prefix "$(PREFIX)" >/dev/null
	@cd "$(STAGE)" && find . ! -type d | sed 's|^\./||' | while read -r f; do rm -fv "$(DESTDIR)/$$f"; done
	rm -rf "$(STAGE)"

package:
	@./.ci/need $(BUILD_PACKAGES) dpkg-dev file
	$(RELEASE_BUILD)
	rm -f build/release/rostra_*.deb
	cd build/release && cpack -G DEB
	@if command -v lintian >/dev/null; then echo "lintian:"; lintian build/release/rostra_*.deb; \
	  else echo "lintian is not installed: apt-get install lintian to check the package"; fi
