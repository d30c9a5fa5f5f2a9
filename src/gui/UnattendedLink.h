#pragma once
// The window's part in unattended runs: "Unattended Runs..." on the Settings tab,
// "History" on the Update tab, and the line there about the last unattended run when
// it did not finish cleanly (said once per run).
class AppState;
class SettingsPage;
class UpdatePage;
class QWidget;
class WindowServices;

void linkUnattended(AppState &state, WindowServices &ui, SettingsPage &settings, UpdatePage &update, QWidget *window);
