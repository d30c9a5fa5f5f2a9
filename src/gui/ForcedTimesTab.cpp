#include "gui/ForcedTimesTab.h"

#include "files/ForcedTimesFile.h"
#include "gui/EditorText.h"
#include "gui/ModalQuestion.h"
#include "model/Levels.h"
#include "run/Scoring.h"
#include "state/AppState.h"
#include "state/MemberListModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString Separator = QStringLiteral(" - ");

// A caption that names its control for a screen reader and focuses it with its
// access key (no buddy: a help line).
QLabel *caption(const QString &text, const QString &name, QWidget *parent, QWidget *buddy = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

QComboBox *selector(const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

template <size_t N>
void addNames(QComboBox *combo, const std::array<std::string_view, N> &names)
{
    for (std::string_view name : names)
        combo->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    combo->setCurrentIndex(-1);
}

} // namespace

ForcedTimesTab::ForcedTimesTab(AppState &state, WindowServices &ui, QWidget *parent)
    : QWidget(parent), m_state(state), m_ui(ui), m_model(MemberListModel::of(state))
{
    buildControls();
    followMembers();
    refillForcedList();

    for (QComboBox *combo : {m_members, m_level, m_difficulty})
        connect(combo, &QComboBox::currentIndexChanged, this, &ForcedTimesTab::ShowForcedTime);
    // The list rule follows the operator's selection, not the current line: tabbing
    // into the list makes its first line current without selecting it, and must not
    // overwrite the choices and a time typed but not saved.
    connect(m_forced, &QListWidget::itemSelectionChanged, this, [this] {
        if (const QList<QListWidgetItem *> selected = m_forced->selectedItems(); !selected.isEmpty())
            ChooseFromLine(m_forced->row(selected.first()));
    });
    // A click on the line already selected takes its values again.
    connect(m_forced, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item->isSelected())
            ChooseFromLine(m_forced->row(item));
    });
    connect(m_save, &QPushButton::clicked, this, &ForcedTimesTab::Save);
    connect(m_time, &QLineEdit::returnPressed, this, &ForcedTimesTab::Save);
    connect(&state, &AppState::forcedTimesChanged, this, &ForcedTimesTab::refillForcedList);
}

void ForcedTimesTab::buildControls()
{
    m_members = selector(QStringLiteral("cboMembers"), this);
    m_level = selector(QStringLiteral("cboLevel"), this);
    addNames(m_level, LevelShortNames);
    m_difficulty = selector(QStringLiteral("cboDifficulty"), this);
    addNames(m_difficulty, DifficultyNames);
    m_time = new QLineEdit(this);
    m_time->setObjectName(QStringLiteral("txtTime"));
    m_save = new QPushButton(QStringLiteral("&Save"), this);
    m_save->setObjectName(QStringLiteral("cmdSaveTimes"));
    // How the update run will read the time typed, live.
    m_meaning = new QLabel(this);
    m_meaning->setObjectName(QStringLiteral("lblTimeMeaning"));
    m_meaning->setTextFormat(Qt::PlainText);
    m_meaning->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_meaning->setWordWrap(true);
    connect(m_time, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_meaning->setText(forcedTimeMeaning(fieldText(text))); });
    m_meaning->setText(forcedTimeMeaning({}));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblForced"));
    m_forced = new QListWidget(this);
    m_forced->setObjectName(QStringLiteral("lstForced"));
    m_forced->setSelectionMode(QAbstractItemView::SingleSelection);
    m_count->setBuddy(m_forced); // the list is named by its count ("2 forced times in effect:")
    m_time->setAccessibleDescription(
        QStringLiteral("m:ss sets a time, N/A sets the penalty, an empty box removes the forced time"));

    auto *help = new QVBoxLayout;
    help->setSpacing(0);
    help->addWidget(caption(QStringLiteral("m:ss - Set a time"), QStringLiteral("lblHelpTime"), this));
    help->addWidget(caption(QStringLiteral("N/A - Set the penalty"), QStringLiteral("lblHelpPenalty"), this));
    help->addWidget(caption(QStringLiteral("(blank) - Remove forced time"), QStringLiteral("lblHelpRemove"), this));

    auto *top = new QHBoxLayout;
    top->addLayout(help);
    top->addStretch(1);
    top->addWidget(m_save, 0, Qt::AlignTop);

    auto *choice = new QGridLayout;
    choice->setHorizontalSpacing(4);
    choice->setVerticalSpacing(1);
    choice->addWidget(caption(QStringLiteral("&Player:"), QStringLiteral("lblPlayerCaption"), this, m_members), 0, 0);
    choice->addWidget(caption(QStringLiteral("&Level:"), QStringLiteral("lblLevelCaption"), this, m_level), 0, 1);
    choice->addWidget(
        caption(QStringLiteral("&Difficulty:"), QStringLiteral("lblDifficultyCaption"), this, m_difficulty), 0, 2);
    choice->addWidget(caption(QStringLiteral("T&ime:"), QStringLiteral("lblTimeCaption"), this, m_time), 0, 3);
    choice->addWidget(m_members, 1, 0);
    choice->addWidget(m_level, 1, 1);
    choice->addWidget(m_difficulty, 1, 2);
    choice->addWidget(m_time, 1, 3);
    choice->addWidget(m_meaning, 2, 0, 1, 4); // right-aligned: under txtTime
    // The level and difficulty names are known, so those lists show them whole; the
    // member list takes the rest, so long aliases cannot widen the tab beyond the window.
    choice->setColumnStretch(0, 1);
    m_members->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_members->setMinimumContentsLength(3);
    m_level->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_difficulty->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_time->setFixedWidth(m_time->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 16);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->setSpacing(4);
    page->addLayout(top);
    page->addLayout(choice);
    page->addWidget(m_count);
    page->addWidget(m_forced, 1);
}

void ForcedTimesTab::followMembers()
{
    // cboMembers shows the shared member list. Its own rules for a changed list (choose
    // the first entry of a list that was empty, the next one for a removed entry) are
    // not the tab's: the combo box is quiet while the list changes, and the member
    // chosen follows the rules below.
    m_members->setModel(&m_model);
    m_members->setCurrentIndex(-1);
    auto quiet = [this] { m_membersWereQuiet = m_members->blockSignals(true); };
    for (auto before : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(&m_model, before, this, [this, quiet] {
            m_chosenBefore = m_members->currentIndex();
            quiet();
        });
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, quiet);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        m_members->setCurrentIndex(m_chosenBefore); // the first entry of an empty list would be chosen
        m_members->blockSignals(m_membersWereQuiet);
    });
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int index) {
        // The deleted member's forced times are gone with it: the time box must not
        // go on showing one of them.
        if (m_chosenBefore == index)
            m_time->clear();
        const int chosen = m_chosenBefore == index ? -1 : m_chosenBefore > index ? m_chosenBefore - 1 : m_chosenBefore;
        m_members->setCurrentIndex(chosen);
        m_members->blockSignals(m_membersWereQuiet);
    });
    // A replaced table: its positions mean other members, so no member stays chosen.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_members->setCurrentIndex(-1);
        m_members->blockSignals(m_membersWereQuiet);
    });
}

void ForcedTimesTab::refillForcedList()
{
    // The lines come in display order already (alphabetical, letter case ignored).
    const QSignalBlocker block(m_forced);
    m_forced->clear();
    m_forced->addItems(m_state.forcedLines());
    m_count->setText(m_state.forcedCaption());
    m_forced->setAccessibleName(m_count->text()); // a list takes no name from its caption
}

Text ForcedTimesTab::chosenAlias() const
{
    // cboMembers mirrors the table, so the entry's member gives the alias's exact bytes.
    const int index = m_members->currentIndex();
    const MemberTable &table = m_state.members();
    if (index >= 0 && index < static_cast<int>(table.size()))
        return table[index].Alias;
    return fromDisplay(m_members->currentText());
}

void ForcedTimesTab::ShowForcedTime()
{
    if (m_members->currentIndex() < 0 || m_level->currentIndex() < 0 || m_difficulty->currentIndex() < 0)
        return;
    m_time->setText(toDisplay(::ShowForcedTime(m_state.workspace().times(), chosenAlias(), m_level->currentIndex(),
                                               m_difficulty->currentIndex())));
}

void ForcedTimesTab::ChooseFromLine(int row)
{
    const QListWidgetItem *item = m_forced->item(row);
    if (!item)
        return;
    const QString line = item->text();

    // Each step compares the line's start with what is chosen so far, so a choice the
    // line does not name (a member since deleted or renamed) stays as it was.
    const qsizetype first = line.indexOf(Separator);
    if (first < 0)
        return;
    for (int i = 0; i < m_members->count(); ++i)
        if (m_members->itemText(i) == line.left(first))
            m_members->setCurrentIndex(i); // equal entries: the later one ends chosen

    const qsizetype second = line.indexOf(Separator, first + Separator.size());
    if (second < 0)
        return;
    for (int i = 0; i < m_level->count(); ++i)
        if (m_members->currentText() + Separator + m_level->itemText(i) == line.left(second))
            m_level->setCurrentIndex(i);

    const qsizetype third = line.indexOf(Separator, second + Separator.size());
    if (third < 0)
        return;
    for (int i = 0; i < m_difficulty->count(); ++i)
        if (m_members->currentText() + Separator + m_level->currentText() + Separator + m_difficulty->itemText(i)
            == line.left(third))
            m_difficulty->setCurrentIndex(i);

    m_time->setText(line.mid(third + Separator.size()));
}

void ForcedTimesTab::Save()
{
    if (m_members->currentIndex() < 0 || m_level->currentIndex() < 0 || m_difficulty->currentIndex() < 0) {
        askAndWait(m_ui, {WindowServices::Topic::Notice, QStringLiteral("Invalid member/level/difficulty values."),
                          QStringLiteral("Error"), WindowServices::Icon::Warning, WindowServices::Buttons::Ok});
        return;
    }
    if (const QString unstorable = refuseUnstorableText({{m_time, QStringLiteral("Time")}}); !unstorable.isEmpty()) {
        askAndWait(m_ui, {WindowServices::Topic::Notice, unstorable, QStringLiteral("Error"),
                          WindowServices::Icon::Warning, WindowServices::Buttons::Ok});
        return;
    }
    if (const QString refused = forcedTimeRefusal(fieldText(m_time->text())); !refused.isEmpty()) {
        m_time->setFocus(Qt::OtherFocusReason);
        m_time->selectAll();
        askAndWait(m_ui, {WindowServices::Topic::Notice,
                          refused
                              + QStringLiteral("\n\nType minutes, a colon and two digits of seconds (1:05), N/A "
                                               "for the penalty, or empty the box to remove the forced time. "
                                               "Nothing was saved."),
                          QStringLiteral("Error"), WindowServices::Icon::Warning, WindowServices::Buttons::Ok});
        return;
    }
    const QString error = SetForcedTime(m_state.workspace().times(), chosenAlias(), m_level->currentIndex(),
                                        m_difficulty->currentIndex(), fieldText(m_time->text()));
    if (!error.isEmpty())
        askAndWait(m_ui, {WindowServices::Topic::Notice, error + QStringLiteral("\r\nThe forced time was not saved."),
                          QStringLiteral("Error"), WindowServices::Icon::Error, WindowServices::Buttons::Ok});
    // The list shows the file as it now stands, whether or not the write went through
    // (forcedTimesChanged refills it).
    if (!m_state.RefreshForcedTimes())
        askAndWait(m_ui, {WindowServices::Topic::Notice,
                          QStringLiteral("\"times.dat\" could not be read back, so the list of forced times may be "
                                         "out of date."),
                          QStringLiteral("Error"), WindowServices::Icon::Error, WindowServices::Buttons::Ok});
}
