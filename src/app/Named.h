#pragma once
// Creates a widget with its objectName, the name the program and its tests know it by.
#include <QLatin1String>
#include <utility>

template <typename W, typename... Args>
W *named(const char *name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)...);
    w->setObjectName(QLatin1String(name));
    return w;
}
