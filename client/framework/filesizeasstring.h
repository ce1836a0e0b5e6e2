#pragma once

#include <QString>
#include <QtGlobal>

// A file size as file lists show it: "512 Bytes", "2 kB" (kibibytes rounded up), "1,5 MB",
// "3,2 GB" (binary units with one decimal). Numbers use the default locale as it was at the first
// call; later QLocale::setDefault() calls do not reach it.
QString fileSizeAsString(qlonglong size);
