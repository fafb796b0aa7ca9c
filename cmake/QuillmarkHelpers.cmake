# Project-wide compiler settings and test registration helpers.

# A build for finding memory errors and undefined behaviour: every target,
# and an undefined-behaviour report stops the program, so a test fails on it.
option(QUILLMARK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUILLMARK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(quillmark_set_warnings target)
  # Designated initialisers leave members at their defaults on purpose.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(QUILLMARK_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# quillmark_unity_build(target batch)
# The target's sources compiled batch at a time as one unit: fewer, bigger
# units, a few for each of two cores. A helper defined twice under one name
# no longer compiles, which keeps copies from coming back.
function(quillmark_unity_build target batch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A source included into a unit looks like a header to GCC, so a class
    # of its own holding a type of its anonymous namespace would be warned of.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# quillmark_test_build(target)
# Test code built for a quick build: the code under test keeps the release
# flags it ships with, but a test body gains nothing from -O3 and takes twice
# as long to compile with it. -Og still runs the passes the flow warnings
# (uninitialised use, array bounds) need.
function(quillmark_test_build target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
endfunction()

# quillmark_share_header(target group header...)
# One precompiled header for every target of a group: the first target
# builds it and the others reuse it, so all of them keep the same compile
# options (quillmark_set_warnings, quillmark_test_build).
function(quillmark_share_header target group)
  get_property(first GLOBAL PROPERTY QUILLMARK_PCH_TARGET_${group})
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY QUILLMARK_PCH_TARGET_${group} ${target})
  endif()
  if(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # ccache caches a unit that uses a precompiled header only when it sees
    # the header's own preprocessed form.
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# quillmark_add_gtest(NAME name SOURCES ... [LIBS ...])
# A GoogleTest suite linked against the core library, registered with CTest.
function(quillmark_add_gtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE quillmark_core GTest::gtest GTest::gtest_main ${ARG_LIBS})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  quillmark_set_warnings(${ARG_NAME})
  quillmark_test_build(${ARG_NAME})
  quillmark_unity_build(${ARG_NAME} 8)
  quillmark_share_header(${ARG_NAME} gtest <gtest/gtest.h>)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  # Undo journals of the runs under test stay in the build, not in the
  # user's state folder; the user's default line ends do not reach them.
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS core
    ENVIRONMENT "XDG_STATE_HOME=${PROJECT_BINARY_DIR}/test-state;QUILLMARK_LINE_ENDS=")
endfunction()

# quillmark_add_qtest(NAME name SOURCES ... [LIBS ...])
# A Qt Test suite for the window, run on the offscreen platform at scale 1.
function(quillmark_add_qtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE quillmark_ui Qt6::Test ${ARG_LIBS})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC ON)
  quillmark_set_warnings(${ARG_NAME})
  quillmark_test_build(${ARG_NAME})
  quillmark_unity_build(${ARG_NAME} 8)
  # The Qt headers the window suites use most, parsed once for all of them:
  # parsing them was half of each suite's compile.
  quillmark_share_header(${ARG_NAME} qtest
    <QApplication> <QCheckBox> <QComboBox> <QDir> <QFile> <QFileInfo> <QGroupBox> <QLabel>
    <QLineEdit> <QListWidget> <QPlainTextEdit> <QPushButton> <QScrollBar> <QString>
    <QStringList> <QTabWidget> <QTest> <QTreeWidget> <filesystem> <string> <vector>)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS ui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=1;QT_ENABLE_HIGHDPI_SCALING=0;XDG_STATE_HOME=${PROJECT_BINARY_DIR}/test-state")
endfunction()
