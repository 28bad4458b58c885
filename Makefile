# The two commands of the README, and the benchmarks.
#   make run    build the release program and start it on rostra.dbf
#   make test   build with AddressSanitizer and UndefinedBehaviorSanitizer and run every test
#   make tsan   build with ThreadSanitizer and run every test
BUILD_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev
TEST_PACKAGES  := libgtest-dev libvterm-dev
RUN_PACKAGES   := cups-client
ARGS ?=

.PHONY: run test tsan bench deps-run deps-test clean

run: deps-run
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DROSTRA_TESTS=OFF >/dev/null
	cmake --build build/release --target rostra rostram
	./build/release/rostra $(ARGS)

test: deps-test
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROSTRA_SANITIZE=address,undefined >/dev/null
	cmake --build build/asan
	cd build/asan && ctest --output-on-failure

tsan: deps-test
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROSTRA_SANITIZE=thread >/dev/null
	cmake --build build/tsan
	cd build/tsan && ctest --output-on-failure

deps-run:
	@./.ci/need $(BUILD_PACKAGES) $(RUN_PACKAGES)

deps-test:
	@./.ci/need $(BUILD_PACKAGES) $(TEST_PACKAGES)

clean:
	rm -rf build
