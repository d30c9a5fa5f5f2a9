#pragma once
// Creates a widget with its objectName, the name the program and its tests know it by.
#include <QLatin1String>
#include <QSize>
#include <utility>

template <typename W, typename... Args>
W *named(const char *name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)...);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A widget at least size, or larger where its font needs it (the design's button sizes
// are minimums, so a larger font never cuts a caption).
template <typename W>
void atLeast(W *w, int width, int height)
{
    w->setMinimumSize(w->sizeHint().expandedTo(QSize(width, height)));
}
