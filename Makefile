# The two commands of the README, and the benchmarks.
#   make run    build the release program and start it on rostra.dbf
#   make test   the whole suite: every test under AddressSanitizer and
#               UndefinedBehaviorSanitizer, again under ThreadSanitizer, then the fuzz targets
#   make asan   build with AddressSanitizer and UndefinedBehaviorSanitizer and run every test
#   make tsan   build with ThreadSanitizer and run every test
#   make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS
BUILD_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev
TEST_PACKAGES  := libgtest-dev libvterm-dev clang libclang-rt-14-dev
RUN_PACKAGES   := cups-client
ARGS ?=
FUZZ_SECONDS ?= 20

.PHONY: run test asan tsan fuzz bench deps-run deps-test clean

run: deps-run
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DROSTRA_TESTS=OFF >/dev/null
	cmake --build build/release --target rostra rostram
	./build/release/rostra $(ARGS)

test: deps-test
	$(MAKE) --no-print-directory asan
	$(MAKE) --no-print-directory tsan
	$(MAKE) --no-print-directory fuzz

asan: deps-test
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROSTRA_SANITIZE=address,undefined >/dev/null
	cmake --build build/asan
	cd build/asan && ctest --output-on-failure

tsan: deps-test
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROSTRA_SANITIZE=thread >/dev/null
	cmake --build build/tsan
	cd build/tsan && ctest --output-on-failure

# Each target starts from its seeds (and the crashes kept as seeds); new inputs go to a
# scratch folder, so the seeds in the tree change only by hand.
fuzz: deps-test
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DROSTRA_FUZZ=ON -DROSTRA_TESTS=OFF -DROSTRA_SANITIZE=address,undefined >/dev/null
	cmake --build build/fuzz --target fuzz_load fuzz_keys fuzz_decoder
	for t in load keys decoder; do \
	  mkdir -p build/fuzz/work/$$t && \
	  ./build/fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=build/fuzz/$$t- build/fuzz/work/$$t fuzz/corpus/$$t >build/fuzz/$$t.log 2>&1; \
	  s=$$?; echo "fuzz_$$t: $$(grep -E '^(Done|==)' build/fuzz/$$t.log | tail -1)"; \
	  [ $$s = 0 ] || { tail -30 build/fuzz/$$t.log; exit 1; }; \
	done

deps-run:
	@./.ci/need $(BUILD_PACKAGES) $(RUN_PACKAGES)

deps-test:
	@./.ci/need $(BUILD_PACKAGES) $(TEST_PACKAGES)

clean:
	rm -rf build
