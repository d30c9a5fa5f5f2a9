/*
 * Builds the window that tells whether an unattended run would find a password and whether a
 * nightly run is scheduled, and lets the user change both. The constructor lays out the controls
 * and ends in refresh(), which asks for both facts and fills the two labels. One button leads from
 * askToWriteNetrc() through a question to writeNetrcLine(), the other to applySchedule(). A change
 * made by either ends in refresh() again, so the labels show what was found rather than what was
 * intended.
 */
#include "gui/UnattendedDialog.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"
#include "files/Netrc.h"
#include "gui/Named.h"
#include "state/AppState.h"
#include "state/PasswordStore.h"
#include "state/Schedule.h"
#include "state/UnattendedPassword.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {
using Topic = WindowServices::Topic;
using Icon = WindowServices::Icon;
using Buttons = WindowServices::Buttons;

void tell(WindowServices &ui, const QString &text, Icon icon = Icon::Error)
{
    ui.tell({Topic::Notice, text, QStringLiteral("Unattended Runs"), icon, Buttons::Ok});
}
// The store outlives every dialog: a job of the store's must not be deleted while the
// desktop's password service is still answering it.
PasswordStore *sharedStore()
{
    // Created on first use, so the application object must exist by then; as its child the store
    // is deleted with it, not with a dialog.
    static PasswordStore *store = new PasswordStore(QCoreApplication::instance(), 3000);
    return store;
}
} // namespace

UnattendedDialog::UnattendedDialog(AppState &state, WindowServices &ui, QWidget *parent)
    : QDialog(parent), m_state(state), m_ui(ui), m_store(sharedStore())
{
    setObjectName(QStringLiteral("dlgUnattended"));
    setWindowTitle(QStringLiteral("Unattended Runs"));

    auto *passwordBox = new QGroupBox(QStringLiteral("Password for unattended runs"));
    passwordSource = named<QLabel>("lblPasswordSource");
    passwordSource->setWordWrap(true);
    passwordSource->setTextFormat(Qt::PlainText);
    writeNetrc = named<QPushButton>("cmdWriteNetrc", QStringLiteral("Write ~/.&netrc Line..."));
    writeNetrc->setAccessibleName(QStringLiteral("Write the password to ~/.netrc"));
    auto *pw = new QVBoxLayout(passwordBox);
    pw->addWidget(passwordSource);
    pw->addWidget(writeNetrc, 0, Qt::AlignLeft);

    auto *scheduleBox = new QGroupBox(QStringLiteral("Nightly run"));
    nightly = named<QCheckBox>("chkNightly", QStringLiteral("Run every &night at"));
    at = named<QTimeEdit>("tmeNightly");
    at->setDisplayFormat(QStringLiteral("HH:mm"));
    // The proposal while nothing is scheduled: refresh() replaces it only when a nightly run is
    // on.
    at->setTime(QTime(3, 15));
    at->setAccessibleName(QStringLiteral("Time of the nightly run"));
    apply = named<QPushButton>("cmdApplySchedule", QStringLiteral("&Apply"));
    apply->setAccessibleName(QStringLiteral("Apply the nightly run"));
    schedule = named<QLabel>("lblSchedule");
    schedule->setWordWrap(true);
    schedule->setTextFormat(Qt::PlainText);
    auto *row = new QHBoxLayout;
    row->addWidget(nightly);
    row->addWidget(at);
    row->addStretch(1);
    row->addWidget(apply);
    auto *sc = new QVBoxLayout(scheduleBox);
    sc->addLayout(row);
    sc->addWidget(schedule);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("cmdClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The answers come after the dialog is shown and run to three lines: the texts get a
    // reading width, and the dialog grows with them (fitText) rather than cut them.
    for (QLabel *label : {passwordSource, schedule})
        label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 56);
    auto *page = new QVBoxLayout(this);
    // Ties the dialog's minimum size to what the layout needs; fitText() reads that minimum to
    // decide how far to grow.
    page->setSizeConstraint(QLayout::SetMinimumSize);
    page->addWidget(passwordBox);
    page->addWidget(scheduleBox);
    page->addWidget(buttons);

    connect(writeNetrc, &QPushButton::clicked, this, &UnattendedDialog::askToWriteNetrc);
    connect(apply, &QPushButton::clicked, this, &UnattendedDialog::applySchedule);
    connect(nightly, &QCheckBox::toggled, at, &QWidget::setEnabled);
    refresh();
}

void UnattendedDialog::refresh()
{
    // Set before the search starts, so that an answer arriving during the call is not overwritten
    // by the waiting text.
    passwordSource->setText(QStringLiteral("Looking for the password..."));
    findUnattendedPassword(*m_store, m_state.workspace().folder(), this, [this](const UnattendedPassword &found) {
        if (found.source == UnattendedPassword::Source::None)
            passwordSource->setText(
                QStringLiteral("An unattended run would find no password, so it would not log in. Save it on the "
                               "Settings tab (the desktop's password store, while you are logged in) or write it to "
                               "~/.netrc below."));
        else
            passwordSource->setText(QStringLiteral("An unattended run would take the password from %1.")
                                        .arg(passwordSourceName(found.source)));
        fitText();
    });
    const Schedule::State s = Schedule::show(m_state.workspace().folder());
    nightly->setChecked(s.on);
    // toggled() fires only on a change, so setChecked(false) on a box already clear, as at the
    // first refresh, would leave the time field enabled.
    at->setEnabled(s.on);
    if (s.on)
        at->setTime(s.at);
    // An error text takes precedence, even if the state says on.
    schedule->setText(!s.error.isEmpty() ? s.error
                      : s.on ? QStringLiteral("Runs every night at %1 (%2); its output goes to unattended.log in the "
                                              "working folder.")
                                   .arg(s.at.toString(QStringLiteral("HH:mm")), s.where)
                             : QStringLiteral("No nightly run."));
    fitText();
}

// Wraps each label at the wider of its present and its minimum width, since before the first
// layout the present width can be too small: at 100 px wide with a minimum of 392, the height is
// worked out for 392.
void UnattendedDialog::fitText()
{
    for (QLabel *label : {passwordSource, schedule})
        label->setMinimumHeight(label->heightForWidth(std::max(label->width(), label->minimumWidth())));
    // Applies the new label heights at once; otherwise minimumHeight() below could still give the
    // old value. The dialog then only grows: 300 high with a minimum of 340 becomes 340, and it
    // stays there when the text gets shorter.
    layout()->activate();
    resize(std::max(width(), minimumWidth()), std::max(height(), minimumHeight()));
}

void UnattendedDialog::askToWriteNetrc()
{
    const Settings &s = m_state.settings();
    const QString host = netrcHostOf(s.Server);
    if (host.isEmpty() || s.Username.isEmpty() || s.Password.isEmpty()) {
        tell(m_ui,
             QStringLiteral("Fill in \"FTP Server:\", \"Username:\" and \"Password:\" on the Settings tab first."),
             Icon::Information);
        return;
    }
    // In WidgetServices the Question icon makes No the default button, so a stray Enter does not
    // write the password.
    WindowServices::Question q{Topic::Notice, QStringLiteral("Write the FTP password to ~/.netrc?"),
                               QStringLiteral("Unattended Runs"), Icon::Question, Buttons::YesNo};
    q.informative = QStringLiteral("This writes one line to %1:\n"
                                   "machine %2 login %3 password ********\n"
                                   "with the password of the Settings tab in clear text. A new file is made readable "
                                   "by you only (permissions 600); in a file that exists, its other lines are kept "
                                   "and an earlier line for this machine and login is replaced.")
                        .arg(QDir::toNativeSeparators(netrcPath()), host, toDisplay(s.Username));
    // ask() takes the reply as a callback, so nothing is written here; writeNetrcLine() reads the
    // settings again when Yes arrives.
    m_ui.ask(q, this, [this](WindowServices::Answer a) {
        if (a == WindowServices::Answer::Yes)
            writeNetrcLine();
    });
}

void UnattendedDialog::writeNetrcLine()
{
    const Settings &s = m_state.settings();
    const QString path = netrcPath();
    const FileRead old = readWholeFile(path, 1 << 20);
    const bool exists = QFileInfo::exists(path);
    // A missing file is no error, only a reason to create one. One that exists but cannot be read
    // stops the write, which would otherwise replace its other lines with the new entry alone.
    if (exists && !old.ok) {
        tell(m_ui, old.error.text());
        return;
    }
    QString error;
    const Text text = netrcWithEntry(old.data, netrcHostOf(s.Server), s.Username, s.Password, &error);
    // Checked before the file is touched, so a refused entry leaves the disk as it was.
    if (!error.isEmpty()) {
        tell(m_ui, error);
        return;
    }
    // O_EXCL makes the creation fail if the path has come into being since the check above,
    // instead of opening a file with other permissions.
    if (!exists) {
        // Private from its first byte: the replace keeps the permissions it finds.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            tell(m_ui, FileError::fromErrno(errno, path, FileError::Action::Write).text());
            return;
        }
        ::close(fd);
    }
    if (const FileError e = writeFileAtomic(path, text); e.failed()) {
        tell(m_ui, e.text());
        return;
    }
    refresh();
}

void UnattendedDialog::applySchedule()
{
    const QString folder = m_state.workspace().folder();
    const QString error = nightly->isChecked() ? Schedule::set(folder, at->time()) : Schedule::off(folder);
    if (!error.isEmpty())
        tell(m_ui, error);
    // Also after an error: the box then goes back to what Schedule::show() reports, not to what
    // was ticked.
    refresh();
}

void showUnattendedDialog(AppState &state, WindowServices &ui, QWidget *parent)
{
    // No pointer is kept: closing deletes the dialog. It holds references to state and ui, which
    // must outlive it.
    auto *dialog = new UnattendedDialog(state, ui, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}
