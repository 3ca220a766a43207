# make demo: build, then a short tour.   make test: build, C++ units and pytest.
# Both install the Debian packages they need first (tools/install-deps).
PYTHON   := /usr/bin/python3
VENV     ?= .venv
BUILD    ?= build
VPY      := $(VENV)/bin/python
MESON    := $(VPY) -m mesonbuild.mesonmain
JOBS     ?= $(shell nproc)
PYTEST_ARGS ?=
# pytest runs its tests in this many worker processes (pytest-xdist), a test
# file to a worker, so that each file sees its own random draws in order.
PYTEST_JOBS ?= $(JOBS)
PYTEST    := -m pytest -q -p no:cacheprovider -n $(PYTEST_JOBS) --dist loadfile
MESON_SETUP_ARGS ?=

.PHONY: all deps venv build demo test test-cpp test-python test-sanitize pip-install test-pip bench clean

all: build

deps:
	@tools/install-deps

$(VPY):
	$(PYTHON) -m venv --system-site-packages $(VENV)

venv: deps $(VPY)

# The build runs meson under the venv's interpreter, so the extension is built
# for it and installed into its site-packages.
$(BUILD)/build.ninja: | venv
	$(MESON) setup $(BUILD) --prefix=$(abspath $(VENV)) -Dtests=enabled $(MESON_SETUP_ARGS) \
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
	cd tests/python && ../../$(VPY) $(PYTEST) $(PYTEST_ARGS)

test: test-cpp test-python

# The C++ units and pytest under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build and venv of their own. The interpreter itself is not built with
# ASan, so the runtime is preloaded and leak detection is off for it.
SAN_BUILD ?= build-sanitize
SAN_VENV  ?= .venv-sanitize
SAN_ENV   := ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1 \
             UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
test-sanitize: deps
	$(MAKE) build BUILD=$(SAN_BUILD) VENV=$(SAN_VENV) \
	  MESON_SETUP_ARGS="-Db_sanitize=address,undefined -Db_lundef=false -Dbuildtype=debugoptimized -Db_ndebug=true -Dcpp_args=-fno-sanitize-recover=undefined"
	$(SAN_ENV) $(SAN_VENV)/bin/python -m mesonbuild.mesonmain test -C $(SAN_BUILD) --print-errorlogs --num-processes $(JOBS)
	cd tests/python && $(SAN_ENV) LD_PRELOAD=$$(g++ -print-file-name=libasan.so):$$(g++ -print-file-name=libubsan.so) \
	  ../../$(SAN_VENV)/bin/python $(PYTEST) $(PYTEST_ARGS)

# The package as pip builds it (meson-python with its own build options), in a
# fresh venv of its own: what users of `pip install --no-build-isolation .` get.
PIP_VENV ?= .venv-pip
pip-install: deps
	rm -rf $(PIP_VENV)
	$(PYTHON) -m venv --system-site-packages $(PIP_VENV)
	$(PIP_VENV)/bin/python -m pip install --quiet --no-build-isolation \
	  --config-settings=compile-args=-j$(JOBS) .

test-pip: pip-install
	cd tests/python && ../../$(PIP_VENV)/bin/python -c 'import tembrolix, sys; sys.exit(not tembrolix.__file__.startswith("$(abspath $(PIP_VENV))/"))'
	cd tests/python && ../../$(PIP_VENV)/bin/python $(PYTEST) $(PYTEST_ARGS)

# Both builds: the make build and the pip-installed package.
bench: build pip-install
	@echo "make build ($(VENV))"
	$(VPY) bench/run.py $(BENCH_ARGS)
	@echo "pip install ($(PIP_VENV))"
	$(PIP_VENV)/bin/python bench/run.py $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(PIP_VENV)
