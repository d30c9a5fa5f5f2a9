#pragma once
// Keeps the settings controls (Settings tab and the Update tab's two check boxes) and
// AppState's live settings in step: a load fills the controls, every edit goes back
// into AppState, "Save" writes the file.
#include "data/Settings.h"

#include <QObject>
#include <functional>
#include <vector>

class AppState;
class QCheckBox;
class QComboBox;
class QLineEdit;
class SettingsPage;
class UpdatePage;
class WindowServices;

class SettingsBinder : public QObject
{
    Q_OBJECT
public:
    SettingsBinder(AppState &state, WindowServices &ui, SettingsPage &settingsPage, UpdatePage &updatePage,
                   QObject *parent = nullptr);

    // Shows AppState's settings in the controls.
    void fill();

private:
    void fillPassword();
    void save();
    void applyDirectoryRule();
    void edit(const std::function<void(Settings &)> &change);

    AppState &m_state;
    WindowServices &m_ui;
    SettingsPage &m_page;
    std::vector<std::pair<QLineEdit *, Text Settings::*>> m_texts;
    std::vector<std::pair<QComboBox *, int Settings::*>> m_lists;
    std::vector<std::pair<QCheckBox *, int Settings::*>> m_checks;
    bool m_filling = false;
};
