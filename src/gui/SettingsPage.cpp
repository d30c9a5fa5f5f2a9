/*
 * Builds the settings page: upload settings and page settings side by side, the pages to upload
 * below them, and a row of buttons at the bottom. It keeps no settings of its own. SettingsBinder
 * fills the controls from the settings and carries each change back, reaching them through the
 * page's members. The small helpers give groups, forms, captions and lists the same look, and
 * plainFont has to be applied to what goes inside a group, because the group's bold font passes on
 * to its contents.
 */
#include "gui/SettingsPage.h"

#include "gui/ColourSwatch.h"
#include "gui/Named.h"
#include "model/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace {

// Made without a parent; the layout that takes the group in gives it one.
QGroupBox *group(const char *caption)
{
    auto *box = new QGroupBox(QLatin1String(caption));
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    return box;
}

// The group's caption is bold; its contents keep the normal font.
void plainFont(QWidget *w)
{
    // Setting bold to false marks the weight as the widget's own choice, so it holds even when the
    // widget is put into a bold group later.
    QFont f = w->font();
    f.setBold(false);
    w->setFont(f);
}

QFormLayout *form(QGroupBox *box)
{
    auto *layout = new QFormLayout(box);
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(2);
    // Left alone, the desktop's style would decide whether the boxes widen and how the captions
    // are aligned; set here, the form looks the same in every style.
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return layout;
}

// At least as wide as text needs in the box's font, frame and margins included.
void fitText(QLineEdit *box, const QString &text)
{
    // A line edit's size hint takes no account of its text, so the width is worked out here. A
    // text 120 pixels wide, with no text margins, needs 120 + 4 + 1 = 125 before the style adds
    // the frame.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QMargins margins = box->textMargins();
    const int inner = box->fontMetrics().horizontalAdvance(text) + 2 * 2 /* the box's own margin */ + margins.left()
                      + margins.right() + 1 /* the cursor */;
    const QSize needed =
        box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, box->sizeHint().height()), box);
    // Only raises the minimum: a larger one set earlier stays.
    box->setMinimumWidth(std::max(box->minimumWidth(), needed.width()));
}

// A caption that names its box for a screen reader and focuses it with its access key.
QLabel *plainLabel(const char *text, QWidget *buddy)
{
    auto *label = new QLabel(QLatin1String(text));
    plainFont(label);
    label->setBuddy(buddy);
    return label;
}

// The array comes by reference, so its length is deduced and cannot disagree with the entries.
// SettingsBinder stores the position of the chosen entry as the setting's value, so reordering a
// table would change what saved settings mean.
template <std::size_t N>
QComboBox *list(const char *name, const char *const (&entries)[N])
{
    auto *combo = named<QComboBox>(name);
    plainFont(combo);
    for (const char *e : entries)
        combo->addItem(QLatin1String(e));
    combo->setCurrentIndex(-1); // no entry is chosen until the settings say so
    return combo;
}

} // namespace

// The access keys D, F, U, W, Y, O, M, P, A, 1, S, T and N are each used once on this page; a new
// caption needs another one, or the key would stop pressing its control and only move between the
// two.
SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent)
{
    server = named<QLineEdit>("txtServer");
    username = named<QLineEdit>("txtUsername");
    password = named<QLineEdit>("txtPassword");
    password->setEchoMode(QLineEdit::Password);
    password->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*'
    directoryCheck = named<QCheckBox>("chkDirectory", QStringLiteral("Upload to &Directory"));
    directory = named<QLineEdit>("txtDirectory");
    // Matches the unchecked box above it; SettingsBinder enables it when "Upload to Directory" is
    // checked and empties it when it is not.
    directory->setEnabled(false);
    // A disabled box reads grey in every style, not only in those that grey its base.
    QPalette pal = directory->palette();
    pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Disabled, QPalette::Window));
    directory->setPalette(pal);
    // The casts give the braces a single element type; with line edits and a check box mixed, the
    // compiler could not deduce one.
    for (QWidget *w :
         {static_cast<QWidget *>(server), static_cast<QWidget *>(username), static_cast<QWidget *>(password),
          static_cast<QWidget *>(directoryCheck), static_cast<QWidget *>(directory)}) {
        plainFont(w);
        // The check box gives null here and keeps its natural width.
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setMinimumWidth(88);
    }

    QGroupBox *upload = group("Upload Settings");
    QFormLayout *uploadForm = form(upload);
    uploadForm->addRow(plainLabel("&FTP Server:", server), server);
    uploadForm->addRow(plainLabel("&Username:", username), username);
    uploadForm->addRow(plainLabel("Pass&word:", password), password);
    uploadForm->addRow(directoryCheck);
    uploadForm->addRow(plainLabel("Director&y:", directory), directory);
    changedOnly = named<QCheckBox>("chkChangedOnly", QStringLiteral("Upload only changed files"));
    plainFont(changedOnly);
    // For servers that refuse renaming files; its tool tip says what it risks.
    directNames = named<QCheckBox>("chkDirectNames", QStringLiteral("No renaming (risky)"));
    const QString directRisk =
        QStringLiteral("Uploads each page under its final name, for servers that do not allow renaming files. Each "
                       "page is written straight over the old one, so while it is being sent visitors may see half a "
                       "page, and a cut transfer leaves it half there until the next run.");
    // The same warning goes into the description, so a screen reader can speak what the tool tip
    // shows only to the mouse.
    directNames->setToolTip(directRisk);
    directNames->setAccessibleDescription(directRisk);
    plainFont(directNames);
    // In a layout of their own the two boxes stand without a gap, where separate form rows would
    // be 2 pixels apart.
    auto *uploadChecks = new QVBoxLayout;
    uploadChecks->setSpacing(0);
    uploadChecks->addWidget(changedOnly);
    uploadChecks->addWidget(directNames);
    uploadForm->addRow(uploadChecks);

    // A server with its scheme and port, and a long colour name, show whole.
    fitText(server, QStringLiteral("ftp://127.0.0.1:2122"));
    ptColor = named<QLineEdit>("txtPtColor");
    plainFont(ptColor);
    // Has to follow plainFont, because the width is measured in the font the box has at this
    // moment.
    fitText(ptColor, QStringLiteral("darkgoldenrod"));
    auto *ptColorRow = new QHBoxLayout;
    ptColorRow->setSpacing(6);
    ptColorRow->addWidget(ptColor, 1);
    // Steady: the note beside the box never takes the box's room.
    auto *swatch = new ColourSwatch(ptColor, ColourSwatch::Width::Steady);
    plainFont(swatch);
    ptColorRow->addWidget(swatch);
    ptMax = list("cboPtMax", PointMaxEntries);
    penalty = list("cboPenalty", PenaltyEntries);
    tableAlign = list("cboTableAlign", TableAlignEntries);
    rank123 = named<QCheckBox>("chkRank123", QStringLiteral("Use special colors for ranks &1,2,3"));
    plainFont(rank123);

    QGroupBox *pageSettings = group("Page Settings");
    QFormLayout *pageForm = form(pageSettings);
    pageForm->addRow(plainLabel("Point C&olor:", ptColor), ptColorRow);
    pageForm->addRow(plainLabel("Point &Max:", ptMax), ptMax);
    pageForm->addRow(plainLabel("N/A &Penalty:", penalty), penalty);
    pageForm->addRow(plainLabel("Table &Align:", tableAlign), tableAlign);
    pageForm->addRow(rank123);

    tavro = named<QCheckBox>("chkTavro", QStringLiteral("tavro.htm"));
    stage = named<QCheckBox>("chkStage", QStringLiteral("stage files"));
    leaders = named<QCheckBox>("chkLeaders", QStringLiteral("leaders.htm"));
    points = named<QCheckBox>("chkPoints", QStringLiteral("points.htm"));
    tavro2 = named<QCheckBox>("chkTavro2", QStringLiteral("tavro2.htm"));
    diff = named<QCheckBox>("chkDiff", QStringLiteral("diff files"));
    roster = named<QCheckBox>("chkRoster", QStringLiteral("roster.htm"));
    pic = named<QCheckBox>("chkPic", QStringLiteral("tavro.jpg"));
    history = named<QCheckBox>("chkHistory", QStringLiteral("history and feed"));

    QGroupBox *pages = group("Pages to Upload");
    auto *pagesGrid = new QGridLayout(pages);
    pagesGrid->setContentsMargins(6, 2, 6, 4);
    pagesGrid->setHorizontalSpacing(10);
    pagesGrid->setVerticalSpacing(2);
    // Laid out as on the screen: each box of the second line stands below its counterpart in the
    // first, such as tavro2.htm below tavro.htm.
    QCheckBox *rows[2][4] = {{tavro, stage, leaders, points}, {tavro2, diff, roster, pic}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) {
            plainFont(rows[r][c]);
            pagesGrid->addWidget(rows[r][c], r, c);
        }
    plainFont(history);
    pagesGrid->addWidget(history, 2, 0, 1, 2, Qt::AlignLeft); // a click beside its text is no click on it

    save = named<QPushButton>("cmdSaveSettings", QStringLiteral("&Save"));
    save->setMinimumWidth(75);
    unsaved = named<QLabel>("lblUnsaved");
    unsaved->setTextFormat(Qt::PlainText);
    QFont italic = unsaved->font();
    italic.setItalic(true);
    unsaved->setFont(italic);
    testConnection = named<QPushButton>("cmdTestConnection", QStringLiteral("&Test Connection"));
    unattended = named<QPushButton>("cmdUnattended", QStringLiteral("U&nattended Runs..."));
    // The spoken name leaves out the dots of the caption.
    unattended->setAccessibleName(QStringLiteral("Unattended runs"));

    auto *groups = new QHBoxLayout;
    groups->setSpacing(6);
    groups->addWidget(upload, 1);
    groups->addWidget(pageSettings, 1);
    auto *saveRow = new QHBoxLayout;
    saveRow->addWidget(testConnection);
    saveRow->addWidget(unattended);
    // The stretch gives way when the note to its right appears, so Save keeps its place at the
    // right edge.
    saveRow->addStretch(1);
    saveRow->addWidget(unsaved);
    saveRow->addWidget(save);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(6, 4, 6, 4);
    page->setSpacing(3);
    page->addLayout(groups);
    page->addWidget(pages);
    // Spare height goes here, which keeps the buttons at the bottom when the window grows.
    page->addStretch(1);
    page->addLayout(saveRow);

    // The new folder's server and account are empty: the hints show what goes there.
    server->setPlaceholderText(QStringLiteral("ftp.example.net"));
    username->setPlaceholderText(QStringLiteral("account name"));
    server->setAccessibleDescription(QStringLiteral("The host name of the site's FTP server, such as ftp.example.net; "
                                                    "ftps://, ftpes:// or sftp:// in front and a port after a colon "
                                                    "where the server needs them"));
    ptColor->setAccessibleDescription(QStringLiteral("The colour of the points on the pages: a colour name such as "
                                                     "yellow, or #rrggbb"));
    password->setAccessibleDescription(QStringLiteral("Kept in the desktop's password store, never in settings.dat"));
}

// Only displays what it is told: SettingsBinder calls it after filling, editing and saving, with
// the answer of AppState. An empty text makes the note vanish while the label stays in the row.
void SettingsPage::showUnsaved(bool isUnsaved)
{
    unsaved->setText(isUnsaved ? QStringLiteral("Unsaved changes") : QString());
}
