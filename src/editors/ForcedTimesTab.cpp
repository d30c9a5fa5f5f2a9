/*
 * Passes just the parent on to the QWidget base class.
 */
#include "ForcedTimesTab.h"

ForcedTimesTab::ForcedTimesTab(AppState &, WindowServices &, QWidget *parent) : QWidget(parent) {}
