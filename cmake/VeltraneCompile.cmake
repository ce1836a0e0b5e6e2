# Compile-time helpers shared by the libraries, the program, the tests and the benchmarks.

# lld links the tests, each of which pulls most of the server library and its debug information
# in, about three times faster than the default linker (scripts/install-deps installs it).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELTRANE_HAVE_LLD)
if(VELTRANE_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
  # Programs, tests and benchmarks keep their debug sections compressed (gdb reads them so): each
  # test links most of the server libraries, and the line tables and the split-debug index alone
  # made up more than half of a test's size.
  add_link_options($<$<CONFIG:RelWithDebInfo,Debug>:-Wl,--compress-debug-sections=zlib>)
endif()

# Debug information stays beside each object in a .dwo file (GCC builds without sanitizers); a
# program or test holds only a skeleton that points there. Each test links most of the server
# library: with the information inside, a test binary took about 130 MB (34 GB for the suite)
# and every link copied it all. gdb, and the stacks Qt Test prints through it, read the .dwo
# files; the sanitizer builds keep it inside, for their own symbolizers.
option(VELTRANE_SPLIT_DWARF "Keep debug information in .dwo files beside the objects" ON)
if(VELTRANE_SPLIT_DWARF AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND NOT VELTRANE_ASAN AND NOT VELTRANE_TSAN AND NOT VELTRANE_FUZZ)
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>)
endif()

# Unity build: the files of a library are compiled in batches, each batch one translation unit,
# so that the Qt headers are parsed once per batch instead of once per file.
#
# New code must keep this working: every file-local helper (anonymous namespace or static) needs
# a name that no other file of the same library uses in the same namespace, and a file must not
# leave macros or using-directives behind that change the files after it. A constant or helper
# that several files need belongs in a header, declared once. Build once with
# -DVELTRANE_UNITY_BATCH_SIZE=0 (one batch per library) to see every clash of names at once (a
# leaking macro may show only in other groupings, as include guards hide it). A file that cannot
# share a batch (e.g. it includes X11 headers) gets SKIP_UNITY_BUILD_INCLUSION.
# 8 and 16 files per batch build equally fast on two cores; 8 rebuilds less after a change.
option(VELTRANE_UNITY_BUILD "Compile the libraries in unity batches" ON)
set(VELTRANE_UNITY_BATCH_SIZE 8 CACHE STRING
  "Files per unity batch (0: all files of a target in one batch)")

# veltrane_unity_build(<target>...)
function(veltrane_unity_build)
  if(VELTRANE_UNITY_BUILD)
    set_target_properties(${ARGN} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${VELTRANE_UNITY_BATCH_SIZE})
  endif()
endfunction()

# Qt and standard headers that most files of the libraries parse anyway; each library
# precompiles them once instead of every batch parsing them again. Measured: adding QtSql or
# QtNetwork headers makes the precompiled header larger and the build slower, as loading it
# costs about as much as parsing what it holds.
set(VELTRANE_LIBRARY_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QHash> <QtCore/QMap> <QtCore/QSet> <QtCore/QVariant> <QtCore/QDateTime>
  <QtCore/QPointer> <QtCore/QSharedPointer> <QtCore/QMutex> <QtCore/QDebug> <QtCore/QFile>
  <QtCore/QDir> <QtCore/QTimer> <QtCore/QThread>
  <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonValue>
  <memory> <functional>)

# veltrane_precompile_headers(<target> [REUSE_FROM <other>])
# The library headers above, precompiled for target, or the precompiled header of another target
# whose compile options and definitions are the same.
function(veltrane_precompile_headers target)
  cmake_parse_arguments(P "" "REUSE_FROM" "" ${ARGN})
  if(P_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${VELTRANE_LIBRARY_PCH_HEADERS})
  endif()
endfunction()

# Tests and benchmarks share one precompiled header, built by veltrane_test_pch: the library
# headers above and the QtTest ones, which most of their compile time went to. GCC takes a
# precompiled header only if every macro defined while it was built is defined the same way again
# (more definitions are fine), so each test and benchmark links veltrane_testing, the usage
# requirements the header was built with (QtTest and libvessa); what a target links beyond that
# only adds definitions. Options and definitions must not be set per target in a way that changes
# those of veltrane_testing; a target that needs that builds without the shared header.
#
# In RelWithDebInfo builds tests and benchmarks carry line tables only (-g1): enough for
# backtraces with file and line and for breakpoints, and their compile time drops by about a
# third (full -g made up about 40% of it). The libraries and the program keep full debug
# information; VELTRANE_TESTS_FULL_DEBUG_INFO gives tests and benchmarks the same.
option(VELTRANE_TESTS_FULL_DEBUG_INFO
  "Full debug information (-g) for tests and benchmarks in RelWithDebInfo builds" OFF)
function(veltrane_add_test_pch)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
  # The moc of tests and benchmarks (see the script).
  get_target_property(real_moc Qt5::moc IMPORTED_LOCATION)
  set(VELTRANE_REAL_MOC ${real_moc})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-without-includes.sh.in
    ${CMAKE_BINARY_DIR}/moc-without-includes.sh @ONLY)
  # Every test and benchmark runs in a private home folder (tests/support/privatehome.cpp); an
  # object library whose object is linked into each of them (objects reach only direct
  # consumers unless named), so that its start-up function runs in every one.
  add_library(veltrane_private_home OBJECT ${PROJECT_SOURCE_DIR}/tests/support/privatehome.cpp)
  target_link_libraries(veltrane_private_home PRIVATE Qt5::Core)
  target_compile_definitions(veltrane_private_home PRIVATE
    VELTRANE_TEST_CACHE_DIR="${CMAKE_BINARY_DIR}/test-cache")
  set_target_properties(veltrane_private_home PROPERTIES AUTOMOC OFF)
  add_library(veltrane_testing INTERFACE)
  target_link_libraries(veltrane_testing INTERFACE Qt5::Test Veltrane::vessa veltrane_private_home
    $<TARGET_OBJECTS:veltrane_private_home>)
  if(NOT VELTRANE_TESTS_FULL_DEBUG_INFO)
    target_compile_options(veltrane_testing INTERFACE $<$<CONFIG:RelWithDebInfo>:-g1>)
  endif()

  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/veltrane_test_pch.cpp CONTENT "")
  add_library(veltrane_test_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/veltrane_test_pch.cpp)
  set_target_properties(veltrane_test_pch PROPERTIES AUTOMOC OFF)
  target_link_libraries(veltrane_test_pch PRIVATE veltrane_testing)
  target_precompile_headers(veltrane_test_pch PRIVATE ${VELTRANE_LIBRARY_PCH_HEADERS}
    <QtTest/QTest> <QtTest/QSignalSpy> <QtCore/QTemporaryDir>)

  # The tests that build the window link the program's library, which brings Qt Widgets: QtTest's
  # header reads that definition, so they cannot take the header above and get one of their own,
  # with the Qt Quick headers every view test reads.
  if(TARGET veltrane_app)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/veltrane_app_test_pch.cpp CONTENT "")
    add_library(veltrane_app_test_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/veltrane_app_test_pch.cpp)
    set_target_properties(veltrane_app_test_pch PROPERTIES AUTOMOC OFF)
    veltrane_twin_of(app Veltrane::app)
    target_link_libraries(veltrane_app_test_pch PRIVATE veltrane_testing ${app})
    target_precompile_headers(veltrane_app_test_pch PRIVATE ${VELTRANE_LIBRARY_PCH_HEADERS}
      <QtTest/QTest> <QtTest/QSignalSpy> <QtCore/QTemporaryDir> <QtQml/QQmlEngine>
      <QtQml/QQmlContext> <QtQuick/QQuickItem> <QtQuick/QQuickWindow>)
  endif()
endfunction()

# veltrane_use_test_pch(<target> [APP])
# APP: the target links the program's library (Veltrane::app) and takes the header built with it.
# Tests and benchmarks include their moc output in their own file, so the file that AUTOMOC
# compiles on its own is empty and compiles without the header (loading it takes seconds).
function(veltrane_use_test_pch target)
  cmake_parse_arguments(P "APP" "" "" ${ARGN})
  target_link_libraries(${target} PRIVATE veltrane_testing)
  if(P_APP)
    target_precompile_headers(${target} REUSE_FROM veltrane_app_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM veltrane_test_pch)
  endif()
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# veltrane_use_test_moc(<target>)
# AUTOMOC of a test or benchmark runs moc without include paths (cmake/moc-without-includes.sh.in).
function(veltrane_use_test_moc target)
  set_target_properties(${target} PROPERTIES
    AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc-without-includes.sh)
endfunction()
