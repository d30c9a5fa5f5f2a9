#pragma once
// The editors' boxes wait for the operator before the edit goes on, as a modal box
// does. This is the one place where the editors wait: the window services show the box
// and answer from the event loop (a test double answers at once).
#include "data/WindowServices.h"

#include <QString>

WindowServices::Answer askAndWait(WindowServices &ui, const WindowServices::Question &question);
// The text typed, empty when the operator cancels.
QString askTextAndWait(WindowServices &ui, const QString &prompt, const QString &title);
