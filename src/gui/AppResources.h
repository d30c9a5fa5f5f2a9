#pragma once
// The pictures built into the program: the About tab's logo and the program icon.
#include <QIcon>

// Registers the built-in resources (they live in a static library, so nothing else
// would pull them in).
void initAppResources();
QIcon programIcon();
