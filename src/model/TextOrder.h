#pragma once
// Alphabetical order without regard to letter case, the order of the window's sorted
// lists, shared by everything that sorts texts for the operator to read.
#include "model/Text.h"

#include <QCollator>
#include <QString>

class AlphabeticalOrder
{
public:
    AlphabeticalOrder();
    // Negative, zero or positive as a sorts before, with or after b.
    int compare(const QString &a, const QString &b) const { return m_collator.compare(a, b); }
    bool operator()(const QString &a, const QString &b) const { return compare(a, b) < 0; }

private:
    QCollator m_collator;
};
