#pragma once
// Points the program's spell checking at the dictionaries the build copied beside the program
// (VELTRANE_DICTIONARY_DIR, set by the test's environment): a test program lies elsewhere than
// the program, so views under test would check no spelling and warn of missing dictionaries.
//
// Header-only.
#include "spellcheck/spellcheckdictionaries.h"

#include <QString>
#include <QtGlobal>

namespace BuiltDictionaries {

inline void use()
{
    const QString folder = qEnvironmentVariable("VELTRANE_DICTIONARY_DIR");
    if (!folder.isEmpty())
        SpellcheckDictionaries::setDefaultFolder(folder);
}

} // namespace BuiltDictionaries
