#pragma once

class OrvoSession;
class OrvoSettings;
class QQmlEngine;
class UpdateService;

// Publishes the client's process-wide objects to QML as context properties of the engine's root
// context, in the order start-up lists them ("orvoSettings", "orvoSession", ..., "devOptions"),
// then gives the JavaScript global object the property "globalObject" (the global object
// itself). Program start-up and the window fixture of the tests call it once per engine.
//
// A subsystem's issue adds its vocabulary or singleton at its place in the list.
// updateService becomes "orvoUpdateService"; null leaves it out (views then see no update service).
void setContextProperties(QQmlEngine& engine, OrvoSettings& settings, OrvoSession& session,
                          UpdateService* updateService = nullptr);
