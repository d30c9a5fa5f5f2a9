#pragma once
// The Forced Times tab: set, change and remove forced times.
#include <QWidget>

class AppState;
class WindowServices;

class ForcedTimesTab : public QWidget
{
    Q_OBJECT
public:
    ForcedTimesTab(AppState &state, WindowServices &ui, QWidget *parent = nullptr);
};
