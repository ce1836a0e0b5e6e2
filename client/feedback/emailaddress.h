#pragma once

#include <QByteArray>
#include <QString>

// A mail address with an optional display name, as it stands in a header ("Name <a@b>") and in
// the envelope ("<a@b>").
//
// The display name is free text (what a user typed): controls, CR and LF among them, become
// spaces, so no name can start a header line of its own; a name that is not plain ASCII is
// carried as RFC 2047 words. The address itself is configuration, not user input, and is only
// checked (isValid()), never repaired.
class EmailAddress
{
public:
    EmailAddress() = default;
    explicit EmailAddress(const QString& address, const QString& name = QString());

    QString address() const { return m_address; }
    QString name() const { return m_name; }

    // One '@' with text on both sides and nothing that would end the envelope's "<...>" or the
    // command line: no spaces, controls, angle brackets, quotes or non-ASCII.
    bool isValid() const;

    // The header form: `"name" <address>`, the name encoded where needed and folded before the
    // address where the line would grow long; `<address>` alone without a name.
    QByteArray toHeaderValue() const;

private:
    QString m_address;
    QString m_name;
};
