#pragma once

// The client's classes as QML types, in the modules "OrvoClient", "OrvoClientMaterial" and
// "ModelUtil" (all version 1.0), and the vocabulary enumerations as meta-types. Program start-up
// calls each once, on the main thread, after the translator is installed and before the session
// and the QML engine exist; the window fixture of the tests does the same.

// Creatable types with qmlRegisterType, uncreatable ones (vocabularies, singletons published
// as context properties) with their message. No QML singletons.
void registerObjectTypes();
// qRegisterMetaType of each vocabulary enumeration under its qualified name
// ("AccessRightsSemantics::Access"), so signals, queued calls and QVariants carry them.
void registerSemanticTypes();
