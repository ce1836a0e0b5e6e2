#pragma once

#include "vessa_export.h"

#include <QDir>
#include <QString>
#include <QTextStream>

#include <functional>

// Whole-directory helpers. Every step is reported on the debug log; success is returned as a
// bool and nothing throws (except a moveDirectory() called with an empty filter). Listings
// skip hidden and system entries and follow the file system's order. A failing operation
// stops at once; work done before stays done.

// Removes the content of path and then path itself (a relative path counts from the current
// directory). False, without touching path itself, when its content could not be removed;
// a hidden entry left inside makes the final removal fail.
VESSA_EXPORT bool removeDirectory(const QString& path);

// Empties the directory at path. False for a missing directory and at the first entry that
// cannot be removed; the entries after it are left alone.
VESSA_EXPORT bool removeDirectoryContent(const QString& path);

// Copies the files of source (and with recursive its sub-directories) into the existing
// directory target; the top-level target is never created. A file that already exists in the
// target is left unchanged and skipped. False when source or target is missing, when a file
// cannot be copied, or when a directory is reached twice (for example a target inside source).
VESSA_EXPORT bool copyDirectory(const QString& source, const QString& target, bool recursive);

// Moves the entries of source that filter accepts into target, created (one level) when
// missing. filter sees files by absolute path and directories by name; an accepted directory
// is re-created in the target, its accepted content moved into it, and the directory itself
// stays in the source. False when source is missing, when a file cannot be renamed into the
// target (for example because the name is taken there), or when a directory is reached twice.
VESSA_EXPORT bool moveDirectory(const QString& source, const QString& target, std::function<bool(QString)> filter);

// An existing, empty directory at path: an existing one is emptied, a missing one is created
// (its parent must exist). On failure a QDir with an empty path.
VESSA_EXPORT QDir ensureCleanDir(const QString& path);

// Whether a directory exists at path; logs the absolute path either way.
VESSA_EXPORT bool verifyPath(const QString& path);

// Process-wide text streams on standard output and standard input, created on first use and
// destroyed at exit. Not guarded: callers in several threads must serialise their use.
VESSA_EXPORT QTextStream& consoleOut();
VESSA_EXPORT QTextStream& consoleIn();
