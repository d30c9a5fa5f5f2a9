#pragma once
// Passwords a program knows, kept out of every text it prints: a server's reply or a
// library's message may repeat one.
#include "model/Text.h"

#include <QString>
#include <QStringList>

class Secrets
{
public:
    // What every secret is printed as.
    static QString mask() { return QStringLiteral("********"); }

    // Adds a password as stored (bytes); an empty one is no secret.
    void add(const Text &password);
    bool isEmpty() const { return m_forms.isEmpty(); }
    // The text with every form of every secret replaced by the mask.
    QString scrub(QString text) const;

private:
    QStringList m_forms; // longest first, so no part of a longer one survives a shorter
};
