/*
 * Registers the compiled-in pictures and builds the program icon from them.
 */
#include "gui/AppResources.h"

#include <QDir>

static void registerResources()
{
    Q_INIT_RESOURCE(quorvane);
}

void initAppResources()
{
    // A static's initialiser runs once, so repeated calls cost nothing.
    static const bool done = (registerResources(), true);
    Q_UNUSED(done);
}

QIcon programIcon()
{
    initAppResources();
    QIcon icon;
    for (int size : {32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/quorvane/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}
