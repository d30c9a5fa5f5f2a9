#include "MembersTab.h"

MembersTab::MembersTab(AppState &, WindowServices &, QWidget *parent) : QWidget(parent) {}
