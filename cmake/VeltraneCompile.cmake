# Compile-time helpers shared by the libraries, the program, the tests and the benchmarks.

# Qt and standard headers that most files of the libraries parse anyway; each library
# precompiles them once instead of every file parsing them again. Measured: adding QtSql or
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
