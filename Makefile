# make demo: build, then a short tour.   make test: build, C++ units and pytest.
# Both install the Debian packages they need first (tools/install-deps).
PYTHON   := /usr/bin/python3
VENV     ?= .venv
BUILD    ?= build
VPY      := $(VENV)/bin/python
MESON    := $(VPY) -m mesonbuild.mesonmain
JOBS     ?= $(shell nproc)
PYTEST_ARGS ?=

.PHONY: all deps venv build demo test test-cpp test-python bench clean

all: build

deps:
	@tools/install-deps

$(VPY):
	$(PYTHON) -m venv --system-site-packages $(VENV)

venv: deps $(VPY)

# The build runs meson under the venv's interpreter, so the extension is built
# for it and installed into its site-packages.
$(BUILD)/build.ninja: | venv
	$(MESON) setup $(BUILD) --prefix=$(abspath $(VENV)) -Dtests=enabled \
	  -Dpython.platlibdir=$$($(VPY) -c 'import sysconfig; print(sysconfig.get_path("platlib"))') \
	  -Dpython.purelibdir=$$($(VPY) -c 'import sysconfig; print(sysconfig.get_path("purelib"))')

build: venv $(BUILD)/build.ninja
	$(MESON) compile -C $(BUILD) -j $(JOBS)
	$(MESON) install -C $(BUILD) --quiet --only-changed

demo: build
	$(VPY) tools/demo.py

test-cpp: build
	$(MESON) test -C $(BUILD) --print-errorlogs --num-processes $(JOBS)

test-python: build
	cd tests/python && ../../$(VPY) -m pytest -q -p no:cacheprovider $(PYTEST_ARGS)

test: test-cpp test-python

bench: build
	$(VPY) bench/run.py $(BENCH_ARGS)

clean:
	rm -rf $(BUILD)
