# One-command setup: `make run` starts the window, `make test` runs every suite.
# Both install missing Debian packages first (scripts/install-deps.sh).

BUILD_DIR ?= build
BUILD_TYPE ?= Release
WORKDIR := $(BUILD_DIR)/workdir
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
ifeq ($(CI),true)
CMAKE_FLAGS += -DQUILLMARK_WARNINGS_AS_ERRORS=ON
endif

.PHONY: all deps configure build test run workdir clean format check-format deb check-deb

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

# Two suites at a time: each makes its own folders, so none waits on another.
test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j2

# The program keeps its files (button images, help document, replace plans)
# in its working directory, so it starts in one prepared for it.
workdir: build
	@mkdir -p $(WORKDIR)
	@cp $(BUILD_DIR)/resources/ButtonImage.zip "$(BUILD_DIR)/resources/正则表达式速查表.pdf" $(WORKDIR)/

run: workdir
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: start the window under a desktop session, or headless with 'xvfb-run -a make run'."; \
	  exit 1; \
	fi
	@cd $(WORKDIR) && exec ../quillmark

clean:
	@rm -rf $(BUILD_DIR)

# The Debian package, $(BUILD_DIR)/quillmark_<version>_<arch>.deb, built from
# the sources as a clean clone has them (a build of its own, with Debian's
# flags), and its checks: lintian, and the programs run from the unpacked
# package.
deb: deps
	@bash scripts/make-deb.sh $(BUILD_DIR)

check-deb: deb
	@bash scripts/check-deb.sh $(BUILD_DIR)

# Sources as .clang-format has them (CI runs check-format).
format: deps
	@bash scripts/format.sh

check-format: deps
	@bash scripts/format.sh --check
