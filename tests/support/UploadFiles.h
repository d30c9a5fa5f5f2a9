#pragma once
// The files an upload sends when every page is chosen, in the order they go, written
// out by hand so that tests check the program against it rather than against itself.
#include <QString>
#include <QStringList>

inline QStringList allUploadFiles()
{
    QStringList names{QStringLiteral("tavro.htm"), QStringLiteral("tavro2.htm")};
    for (int n = 1; n <= 21; ++n)
        names << QStringLiteral("stage%1.htm").arg(n);
    for (int n = 1; n <= 3; ++n)
        names << QStringLiteral("diffp-%1.htm").arg(n) << QStringLiteral("difft-%1.htm").arg(n);
    names << QStringLiteral("leaders.htm") << QStringLiteral("roster.htm") << QStringLiteral("points.htm")
          << QStringLiteral("tavro.jpg");
    return names;
}
