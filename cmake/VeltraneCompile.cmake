# Compile-time helpers shared by the libraries, the program, the tests and the benchmarks.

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
set(VELTRANE_UNITY_BATCH_SIZE 8 CACHE STRING "Files per unity batch (0: all files of a target in one)")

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
