#pragma once

#include <QObject>

// The vocabulary of checklist actions for QML: where an action stands in the list being edited,
// and the four stored values that combine done/open with enabled/disabled.
//
// GUI thread only.
class ActionObjectSemantics : public QObject
{
    Q_OBJECT
    /// The stored values: -1, -2, 0 and 100.
    Q_PROPERTY(int valueDisabledIncomplete READ valueDisabledIncomplete CONSTANT FINAL)
    Q_PROPERTY(int valueDisabledComplete READ valueDisabledComplete CONSTANT FINAL)
    Q_PROPERTY(int valueEnabledIncomplete READ valueEnabledIncomplete CONSTANT FINAL)
    Q_PROPERTY(int valueEnabledComplete READ valueEnabledComplete CONSTANT FINAL)

public:
    // Client-side only; the server never hears of it.
    enum class Status
    {
        None = 0,
        // New, not stored yet.
        Add = 1,
        // Stored.
        Attached = 2,
        // Stored and flagged for removal at the next save.
        Remove = 4
    };
    Q_ENUM(Status)

    static constexpr int DisabledIncomplete = -1;
    static constexpr int DisabledComplete = -2;
    static constexpr int EnabledIncomplete = 0;
    static constexpr int EnabledComplete = 100;

    static ActionObjectSemantics* instance();

    int valueDisabledIncomplete() const { return DisabledIncomplete; }
    int valueDisabledComplete() const { return DisabledComplete; }
    int valueEnabledIncomplete() const { return EnabledIncomplete; }
    int valueEnabledComplete() const { return EnabledComplete; }

private:
    ActionObjectSemantics() = default;
};
