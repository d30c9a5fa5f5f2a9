#include "model/TextOrder.h"

#include <QLocale>

// A fixed locale: the C locale the tests and many servers run under would sort by
// code point, putting every capital before every small letter.
AlphabeticalOrder::AlphabeticalOrder() : m_collator(QLocale(QLocale::English, QLocale::UnitedStates))
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(false);
}
