#include "gui/SettingsBinder.h"

#include "files/SettingsFile.h"
#include "gui/EditorText.h"
#include "gui/SettingsPage.h"
#include "gui/UpdatePage.h"
#include "state/AppState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A check state as the box shows it; 2, found only in hand-edited files, is shown as
// partially checked and gives way to checked at the operator's first click.
void showCheckState(QCheckBox *box, int state)
{
    box->setTristate(state == 2);
    box->setCheckState(state == 2 ? Qt::PartiallyChecked : state == 1 ? Qt::Checked : Qt::Unchecked);
}

int checkStateOf(const QCheckBox *box)
{
    switch (box->checkState()) {
        case Qt::Unchecked: return 0;
        case Qt::Checked: return 1;
        case Qt::PartiallyChecked: return 2;
    }
    return 0;
}

void showText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text) { // keeps the cursor where it is when nothing changed
        edit->setText(text);
        edit->setCursorPosition(0); // a text longer than the box shows its start
    }
}

} // namespace

SettingsBinder::SettingsBinder(AppState &state, WindowServices &ui, SettingsPage &p, UpdatePage &u, QObject *parent)
    : QObject(parent), m_state(state), m_ui(ui), m_page(p)
{
    m_texts = {{p.server, &Settings::Server},
               {p.username, &Settings::Username},
               {p.password, &Settings::Password},
               {p.ptColor, &Settings::PointColor},
               {p.directory, &Settings::DirectoryText}};
    m_lists = {{p.ptMax, &Settings::PtMax}, {p.penalty, &Settings::Penalty}, {p.tableAlign, &Settings::TableAlign}};
    m_checks = {{p.directoryCheck, &Settings::Directory},
                {p.tavro, &Settings::Tavro},
                {p.tavro2, &Settings::Tavro2},
                {p.stage, &Settings::Stage},
                {p.diff, &Settings::Diff},
                {p.leaders, &Settings::Leaders},
                {p.roster, &Settings::Roster},
                {p.points, &Settings::Points},
                {p.pic, &Settings::Pic},
                {u.keepPages, &Settings::KeepPages},
                {u.showWRs, &Settings::ShowWRs},
                {p.rank123, &Settings::Rank123},
                {p.history, &Settings::History},
                {p.changedOnly, &Settings::ChangedOnly},
                {p.directNames, &Settings::DirectNames}};

    // Each control writes only its own value, so the bytes of the others survive.
    // (Lambdas capture plain copies: clang 14 cannot capture structured bindings.)
    for (const auto &text : m_texts) {
        QLineEdit *const box = text.first;
        const auto field = text.second;
        connect(box, &QLineEdit::textChanged, this,
                [this, box, field] { edit([&](Settings &s) { s.*field = fromDisplay(box->text()); }); });
    }
    for (const auto &list : m_lists) {
        const auto field = list.second;
        connect(list.first, &QComboBox::currentIndexChanged, this,
                [this, field](int index) { edit([&](Settings &s) { s.*field = index; }); });
    }
    for (const auto &check : m_checks) {
        QCheckBox *const box = check.first;
        const auto field = check.second;
        connect(box, &QCheckBox::clicked, box, [box] {
            if (box->isTristate() && box->checkState() != Qt::PartiallyChecked)
                box->setTristate(false);
        });
        connect(box, &QCheckBox::stateChanged, this, [this, box, field] {
            edit([&](Settings &s) {
                s.*field = checkStateOf(box);
                ::applyDirectoryRule(s);
            });
            if (field == &Settings::Directory)
                applyDirectoryRule();
        });
    }
    connect(p.save, &QPushButton::clicked, this, &SettingsBinder::save);
    connect(&state, &AppState::settingsLoaded, this, &SettingsBinder::fill);
    connect(&state, &AppState::passwordChanged, this, &SettingsBinder::fillPassword);
    fill();
}

void SettingsBinder::fill()
{
    const Settings s = m_state.settings();
    m_filling = true;
    for (auto [edit, field] : m_texts)
        showText(edit, toDisplay(s.*field));
    for (auto [combo, field] : m_lists)
        combo->setCurrentIndex(s.*field);
    for (auto [box, field] : m_checks)
        showCheckState(box, s.*field);
    applyDirectoryRule();
    m_filling = false;
    m_page.showUnsaved(m_state.settingsUnsaved());

    // The directory box is empty unless "Upload to Directory" is checked; keep the
    // live value the same, so checking the box later does not bring back a stale one.
    if (s.Directory != 1 && !s.DirectoryText.isEmpty()) {
        Settings fixed = s;
        fixed.DirectoryText.clear();
        m_state.setSettings(fixed);
    }
}

void SettingsBinder::fillPassword()
{
    m_filling = true;
    showText(m_page.password, toDisplay(m_state.settings().Password));
    m_filling = false;
    m_page.showUnsaved(m_state.settingsUnsaved());
}

// A text the file cannot hold would be saved with "?" in its place: refused instead.
void SettingsBinder::save()
{
    const SettingsPage &p = m_page;
    const QString unstorable = refuseUnstorableText({{p.server, QStringLiteral("FTP Server")},
                                                     {p.username, QStringLiteral("Username")},
                                                     {p.password, QStringLiteral("Password"), true},
                                                     {p.ptColor, QStringLiteral("Point Color")},
                                                     {p.directory, QStringLiteral("Directory")}});
    if (!unstorable.isEmpty()) {
        m_ui.tell({WindowServices::Topic::Notice, unstorable, QStringLiteral("Error"), WindowServices::Icon::Warning,
                   WindowServices::Buttons::Ok});
        return;
    }
    m_state.SaveSettings(m_ui);
    m_page.showUnsaved(m_state.settingsUnsaved());
}

void SettingsBinder::applyDirectoryRule()
{
    const bool on = m_page.directoryCheck->checkState() == Qt::Checked;
    if (!on)
        m_page.directory->clear();
    m_page.directory->setEnabled(on);
}

void SettingsBinder::edit(const std::function<void(Settings &)> &change)
{
    if (m_filling)
        return;
    Settings s = m_state.settings();
    change(s);
    if (!(s == m_state.settings()))
        m_state.setSettings(s);
    m_page.showUnsaved(m_state.settingsUnsaved());
}
