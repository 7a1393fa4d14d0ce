# Thin names over the CMake presets and scripts/. Each stage leaves its output in build/logs/.

FUZZ_SECONDS ?= 600

# Debian's own Python, which is the one that has Debian's pytest. Isolated, it may make networks without being root.
PYTHON := scripts/run-isolated /usr/bin/python3
STAGE := scripts/stage
PRESETS := native win64 win32
CXX_FILES = $(wildcard $(shell git ls-files --cached --others --exclude-standard '*.cpp' '*.h'))

MAKEFLAGS += --no-print-directory
.SILENT:
.PHONY: build test quick lint format fuzz demo soak bench setup clean format-check tidy tests-64bit tests-32bit \
	$(foreach step,configure build unit,$(PRESETS:%=$(step)-%))

# DLL_TARN.dll and QELBase.dll, in build/win32/bin and build/win64/bin.
build: build-win32 build-win64

# Everything. The tests start once the compilers are done, because a busy machine upsets their timing.
test: lint build build-native
	$(MAKE) -j2 -o setup $(PRESETS:%=-o build-%) tests-64bit tests-32bit
	echo "All stages passed."

# The everyday loop.
quick: unit-native unit-win64

lint: format-check tidy

format: setup
	clang-format-14 -i $(CXX_FILES)

fuzz: build-native
	scripts/fuzz $(FUZZ_SECONDS)

demo: build-win64
	$(PYTHON) -m lab.demo

soak: build-win64
	$(PYTHON) -m pytest tests/system/test_soak.py --soak

bench: build-win64
	$(PYTHON) -m bench.run

setup:
	scripts/setup

clean:
	rm -rf build

$(PRESETS:%=configure-%): configure-%: setup
	mkdir -p build/logs
	cmake --preset $* --no-warn-unused-cli >build/logs/$@.log

$(PRESETS:%=build-%): build-%: configure-%
	$(STAGE) $@ cmake --build --preset $*

unit-native unit-win64: unit-%: build-%
	$(STAGE) $@ ctest --preset $* -j4

tests-64bit: quick
	$(STAGE) system-win64 $(PYTHON) -m pytest tests/system --target win64

# One command, so that an emulated machine boots only once.
tests-32bit: build-win32
	$(STAGE) $@ scripts/run-32bit 'ctest --preset win32 -j2 && $(PYTHON) -m pytest tests/system --target win32'

format-check: setup
	$(STAGE) $@ clang-format-14 --dry-run --Werror $(CXX_FILES)
	$(STAGE) shellcheck shellcheck scripts/* .ci/run

tidy: configure-win64 configure-native
	$(STAGE) $@ scripts/tidy
