#pragma once
// The Members tab: view, search, add, change and delete members.
#include <QWidget>

class AppState;
class WindowServices;

class MembersTab : public QWidget
{
    Q_OBJECT
public:
    MembersTab(AppState &state, WindowServices &ui, QWidget *parent = nullptr);
};
