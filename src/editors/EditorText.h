#pragma once
// Texts between the editors' boxes and the data files.
#include "data/Text.h"

#include <QString>

// The bytes a box's text is stored as. A CR would end the line early and shift every
// field after it in the file, so it is dropped; everything else goes through the code page.
inline Text fieldText(const QString &shown)
{
    Text bytes = fromDisplay(shown);
    bytes.replace('\r', QByteArray());
    return bytes;
}
