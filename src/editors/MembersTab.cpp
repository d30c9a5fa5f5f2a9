/*
 * Shows a list of aliases beside boxes for one member and carries edits between the boxes, the
 * member table in AppState and the roster file. List row n stands for table index n, so adding,
 * deleting or reordering records is followed by a MemberListEvents signal that brings the list in
 * step before a row is selected. ShowMember copies a record into the boxes; Save copies them back
 * and passes a changed alias on to saveRenamed, which reorders the table. When the roster cannot
 * be written, the table is put back as it was.
 */
#include "MembersTab.h"

#include "EditorText.h"
#include "app/ColourSwatch.h"
#include "MemberListEvents.h"
#include "ModalQuestion.h"
#include "data/AppState.h"
#include "data/RosterFile.h"
#include "data/SafeNames.h"
#include "data/ForcedTimesFile.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString PageScheme = QStringLiteral("http://");
const QString SecurePageScheme = QStringLiteral("https://");

// The values are the row numbers of the entries buildControls adds to the status box, so the two
// orders must stay the same.
enum StatusEntry { Active = 0, Banned = 1 };

QLabel *caption(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The aliases of every member but the one at row.
QList<Text> otherAliases(const MemberTable &table, int row)
{
    QList<Text> aliases;
    aliases.reserve(qsizetype(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i)
        if (int(i) != row)
            aliases.append(table[i].Alias);
    return aliases;
}

} // namespace

MembersTab::MembersTab(AppState &state, WindowServices &ui, QWidget *parent)
    : QWidget(parent), m_state(state), m_ui(ui), m_events(MemberListEvents::of(state))
{
    buildControls();
    refillList();

    // Selection by the operator (click or keys); the program selects through selectMember.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // A Ctrl+click would leave no member selected and Save silently doing nothing:
        // the member stays selected, as the boxes still show it.
        if (QListWidgetItem *current = m_list->currentItem(); current && m_list->selectedItems().isEmpty()) {
            // Selecting the item again emits itemSelectionChanged; without the block this handler
            // would run a second time and go on to ShowMember.
            const QSignalBlocker block(m_list);
            current->setSelected(true);
            return;
        }
        ShowMember();
    });
    // A click on the member already selected shows it afresh, dropping unsaved typing.
    connect(m_list, &QListWidget::itemClicked, this, &MembersTab::ShowMember);
    connect(m_search, &QPushButton::clicked, this, &MembersTab::Search);
    connect(m_new, &QPushButton::clicked, this, &MembersTab::NewMember);
    connect(m_delete, &QPushButton::clicked, this, &MembersTab::DeleteMember);
    connect(m_save, &QPushButton::clicked, this, &MembersTab::Save);
    m_page->installEventFilter(this);

    connect(&m_events, &MemberListEvents::replaced, this, &MembersTab::refillList);
    connect(&m_events, &MemberListEvents::appended, this, [this] {
        const QSignalBlocker block(m_list);
        // The record must already be at the end of the table when appended is sent, since back()
        // reads its alias.
        m_list->addItem(toDisplay(m_state.members().back().Alias));
    });
    connect(&m_events, &MemberListEvents::removed, this, [this](int index) {
        // Taking out the current item moves the selection, which would fill the boxes through
        // ShowMember while the delete is still going on.
        const QSignalBlocker block(m_list);
        delete m_list->takeItem(index);
        enableMemberButtons(selectedRow() >= 0);
    });
}

void MembersTab::buildControls()
{
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstMembers"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    auto box = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    m_alias = box(QStringLiteral("txtAlias"));
    m_initials = box(QStringLiteral("txtInitials"));
    m_initials->setMaxLength(2); // also cuts a longer text assigned to it
    m_realName = box(QStringLiteral("txtRealName"));
    m_color = box(QStringLiteral("txtColor"));
    m_page = box(QStringLiteral("txtPage"));
    m_email = box(QStringLiteral("txtEmail"));
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("cboStatus"));
    m_status->addItems({QStringLiteral("Active"), QStringLiteral("Banned")});
    m_status->setCurrentIndex(-1);

    auto button = [this](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        return b;
    };
    m_search = button(QStringLiteral("&Search"), QStringLiteral("cmdSearch"));
    m_new = button(QStringLiteral("&New Member"), QStringLiteral("cmdNew"));
    m_delete = button(QStringLiteral("&Delete Member"), QStringLiteral("cmdDelete"));
    m_save = button(QStringLiteral("S&ave"), QStringLiteral("cmdSaveMembers"));
    enableMemberButtons(false);

    auto *listColumn = new QVBoxLayout;
    listColumn->setSpacing(2);
    listColumn->addWidget(caption(QStringLiteral("Members:"), QStringLiteral("lblMembersCaption"), this));
    listColumn->addWidget(m_list, 1);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(3);
    const struct {
        const char *text;
        const char *name;
        QWidget *control;
    } rows[] = {
        {"Alias:", "lblAliasCaption", m_alias},         {"Initials:", "lblInitialsCaption", m_initials},
        {"Real Name:", "lblRealNameCaption", m_realName}, {"Color:", "lblColorCaption", m_color},
        {"Page:", "lblPageCaption", m_page},            {"Email:", "lblEmailCaption", m_email},
        {"Status:", "lblStatusCaption", m_status},
    };
    int r = 0;
    for (const auto &row : rows) {
        fields->addWidget(caption(QString::fromLatin1(row.text), QString::fromLatin1(row.name), this), r, 0);
        if (row.control == m_color) {
            auto *colour = new QHBoxLayout;
            colour->setSpacing(6);
            colour->addWidget(m_color, 1);
            colour->addWidget(new ColourSwatch(m_color, ColourSwatch::Width::Steady, this));
            fields->addLayout(colour, r, 1);
        } else {
            fields->addWidget(row.control, r, 1);
        }
        ++r;
    }
    fields->setColumnStretch(1, 1);
    // r is now 7, one past the field rows 0 to 6. This empty row takes the spare height, so the
    // fields stay together at the top.
    fields->setRowStretch(r, 1);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addLayout(listColumn, 2);
    top->addLayout(fields, 3);

    auto *rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("linMembers"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_search);
    buttons->addWidget(m_new);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_save);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->setSpacing(4);
    page->addLayout(top, 1);
    page->addWidget(rule);
    page->addLayout(buttons);
}

void MembersTab::refillList()
{
    // The table was replaced: its positions mean other members now, so nothing stays
    // selected; the boxes keep what they show.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const MemberRecord &m : m_state.members())
        m_list->addItem(toDisplay(m.Alias));
    // With the list's signals blocked, ShowMember is not called, so the buttons are switched off
    // here.
    enableMemberButtons(false);
}

void MembersTab::enableMemberButtons(bool memberSelected)
{
    // Save and Delete act on the selected member only. A disabled Save also tells the
    // operator that boxes left showing a member after a reload belong to no one.
    m_delete->setEnabled(memberSelected);
    m_save->setEnabled(memberSelected);
}

int MembersTab::selectedRow() const
{
    // The current row alone is not enough: an item can be current without being selected. Callers
    // index the table with the result, so a row past its end counts as none, as does the -1 of a
    // list without a current item.
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_state.members().size()) || !m_list->item(row)->isSelected())
        return -1;
    return row;
}

void MembersTab::selectMember(int row)
{
    {
        // Blocked so that the selection handler does not show the member as well. The call below
        // shows it once, even when the row was already current and no signal would have come.
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(row);
        if (QListWidgetItem *item = m_list->item(row))
            m_list->scrollToItem(item);
    }
    ShowMember();
}

void MembersTab::ShowMember()
{
    const int row = selectedRow();
    // Runs before the early return, so losing the selection disables the buttons while the boxes
    // keep their text.
    enableMemberButtons(row >= 0);
    if (row < 0)
        return;
    const MemberRecord &m = m_state.members()[row];
    m_alias->setText(toDisplay(m.Alias));
    m_initials->setText(toDisplay(m.Initials));
    m_realName->setText(toDisplay(m.RealName));
    m_color->setText(toDisplay(m.Color));
    m_page->setText(toDisplay(m.Page));
    m_email->setText(toDisplay(m.Email));
    for (QLineEdit *edit : {m_alias, m_initials, m_realName, m_color, m_page, m_email})
        edit->setCursorPosition(0); // long addresses show their beginning
    if (m.Status == "A")
        m_status->setCurrentIndex(Active);
    else if (m.Status == "B")
        m_status->setCurrentIndex(Banned);
    // any other status leaves the previous choice showing
}

void MembersTab::clearBoxes()
{
    for (QLineEdit *edit : {m_alias, m_initials, m_realName, m_color, m_page, m_email})
        edit->clear();
}

void MembersTab::Search()
{
    const QString answer = askTextAndWait(m_ui, QStringLiteral("Please enter an alias:"), QStringLiteral("Search"));
    // Cancel and an empty entry both arrive as an empty string, so both get this notice.
    if (answer.isEmpty()) {
        askAndWait(m_ui, {WindowServices::Topic::Notice, QStringLiteral("You must enter an alias name."),
                          QStringLiteral("No Alias"), WindowServices::Icon::Information, WindowServices::Buttons::Ok});
        return;
    }
    const MemberTable &table = m_state.members();
    for (size_t i = 0; i < table.size(); ++i) {
        // The whole text, letter case ignored; blanks count.
        if (toDisplay(table[i].Alias).compare(answer, Qt::CaseInsensitive) == 0) {
            // The table index is also the list row. The first match in table order ends the
            // search.
            selectMember(static_cast<int>(i));
            return;
        }
    }
    askAndWait(m_ui, {WindowServices::Topic::Notice, QStringLiteral("Member not found. Please check your spelling."),
                      QStringLiteral("Not Found"), WindowServices::Icon::Information, WindowServices::Buttons::Ok});
}

void MembersTab::NewMember()
{
    // In memory only until a save writes the roster.
    MemberRecord record;
    record.Alias = "{New Member}";
    record.Page = "http://";
    record.Status = "A";
    m_state.members().push_back(std::move(record));
    // The list gains its row in the handler, which runs at once, and selectMember needs that row.
    // push_back comes first because the handler reads the last record.
    emit m_events.appended();
    selectMember(static_cast<int>(m_state.members().size()) - 1);
    // The operator's next step is naming the member: typing replaces the placeholder.
    m_alias->setFocus(Qt::OtherFocusReason);
    m_alias->selectAll();
}

bool MembersTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::FocusOut) {
        // Not when the window merely loses activation or the box opens its own menu:
        // the operator has not left the box then.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // An empty box also fails both startsWith tests and becomes just the scheme. With no
        // member selected the text is left as it is.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && selectedRow() >= 0
            && !m_page->text().startsWith(PageScheme) && !m_page->text().startsWith(SecurePageScheme))
            m_page->setText(PageScheme + m_page->text());
    }
    return QWidget::eventFilter(watched, event);
}

void MembersTab::reportError(const QString &reason, const QString &consequence)
{
    askAndWait(m_ui, {WindowServices::Topic::Notice, reason + QStringLiteral("\r\n") + consequence,
                      QStringLiteral("Error"), WindowServices::Icon::Error, WindowServices::Buttons::Ok});
}

void MembersTab::Save()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // Tested before the record is touched, so a refusal needs no rollback. The message names the
    // boxes by their object names, such as txtAlias.
    const QString unstorable = unstorableTextMessage(
        {{m_alias->objectName(), m_alias->text()},       {m_initials->objectName(), m_initials->text()},
         {m_realName->objectName(), m_realName->text()}, {m_color->objectName(), m_color->text()},
         {m_page->objectName(), m_page->text()},         {m_email->objectName(), m_email->text()}});
    if (!unstorable.isEmpty()) {
        askAndWait(m_ui, {WindowServices::Topic::Notice, unstorable, QStringLiteral("Error"),
                          WindowServices::Icon::Warning, WindowServices::Buttons::Ok});
        return;
    }
    MemberTable &table = m_state.members();
    // Two members whose files would bear one name get each other's times.
    const Text alias = fieldText(m_alias->text());
    // The member's own row is left out of the comparison, or its unchanged alias would clash with
    // itself.
    if (const auto other = SharedPageFile(m_state.workspace().invalidChars(), otherAliases(table, row), alias)) {
        reportError(sharedPageFileMessage(alias, *other), QStringLiteral("The member was not saved."));
        return;
    }
    MemberRecord &member = table[row];
    // A full copy, needed twice: to tell whether the alias changed, and to undo the field edits
    // below when a write fails.
    const MemberRecord before = member;

    member.Initials = fieldText(m_initials->text());
    member.RealName = fieldText(m_realName->text());
    member.Color = fieldText(m_color->text());
    member.Page = fieldText(m_page->text());
    member.Email = fieldText(m_email->text());
    // With no entry chosen the index is -1, neither branch runs and the stored status stays.
    if (m_status->currentIndex() == Active)
        member.Status = "A";
    else if (m_status->currentIndex() == Banned)
        member.Status = "B";

    const Text newAlias = fieldText(m_alias->text());
    if (newAlias != before.Alias) {
        // The other fields are already changed in the table; before lets saveRenamed undo them
        // too.
        saveRenamed(row, before, newAlias);
        return;
    }
    member.Alias = newAlias;
    // Table order keeps list rows and table indexes as they are, so no signal or refill is needed
    // here.
    const QString error = WriteRoster(m_state.workspace().roster(), table, RosterOrder::Table);
    if (!error.isEmpty()) {
        member = before; // the table holds what the file holds
        reportError(error, QStringLiteral("The member was not saved."));
    }
}

// The alias changed (a change of letter case alone counts): keep the safe-name list,
// write the roster in alias order and take the table back from it.
void MembersTab::saveRenamed(int row, const MemberRecord &before, const Text &newAlias)
{
    const Text &oldAlias = before.Alias;
    const Workspace &ws = m_state.workspace();
    MemberTable &table = m_state.members();
    MemberRecord &member = table[row];
    const bool numbered = NeedsAliasNumber(ws.invalidChars(), newAlias);

    // The new alias gets its number before the roster names it, and the old number is
    // released only once the roster no longer does: whatever fails, every unsafe alias
    // in roster.txt keeps a number.
    bool assignedHere = false;
    if (numbered) {
        // A SafeName result that differs from the unlisted one shows that the alias already has an
        // entry. This has to be asked before the assignment, which may add one.
        const bool listedBefore = SafeName(ws.invalidChars(), newAlias) != unlistedSafeName(newAlias);
        const QString error = AssignAliasNumber(ws.invalidChars(), newAlias, otherAliases(table, row));
        if (!error.isEmpty()) {
            // Takes back the fields that Save had already set, not just the alias.
            member = before;
            reportError(error, QStringLiteral("The member was not saved."));
            return;
        }
        // True when the entry is new with this call; one that was there before must survive a
        // failed roster write.
        assignedHere = !listedBefore;
    }

    member.Alias = newAlias;
    const QString error = WriteRoster(ws.roster(), table, RosterOrder::Alias);
    if (!error.isEmpty()) {
        member = before;
        if (assignedHere)
            ReleaseAliasNumber(ws.invalidChars(), newAlias, true);
        reportError(error, QStringLiteral("The member was not saved."));
        return;
    }
    if (!numbered) {
        // The roster already holds the new alias, so a failure here is reported but nothing is
        // undone.
        const QString releaseError = ReleaseAliasNumber(ws.invalidChars(), oldAlias, true);
        if (!releaseError.isEmpty())
            reportError(releaseError, QStringLiteral("The member was saved, but the old alias keeps its number."));
    }

    // The table now stands in alias order, every run field cleared.
    QString readError;
    std::optional<MemberTable> fresh = ReadRoster(ws.roster(), &readError);
    if (!fresh) {
        reportError(readError, QStringLiteral("The roster was saved; the list shows it as written."));
        // Without a table from the file, formatting and parsing make the same round trip in
        // memory, so the list still follows the order written.
        fresh = parseRoster(formatRoster(table, RosterOrder::Alias));
    }
    // Replacing the table ends the life of the record that member refers to, and row may now mean
    // another member; neither is used after this.
    if (fresh)
        table = std::move(*fresh);
    // refillList runs first and leaves nothing selected. The first member is then selected,
    // whatever row the renamed one now has.
    emit m_events.replaced();
    if (!table.empty())
        selectMember(0);
}

void MembersTab::DeleteMember()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    MemberTable &table = m_state.members();
    // A copy, because the record leaves the table before the alias is last used.
    const Text alias = table[row].Alias;
    const auto answer = askAndWait(m_ui, {WindowServices::Topic::Delete,
                                          QStringLiteral("All saved data for ") + toDisplay(alias)
                                              + QStringLiteral(" will be lost.\r\nAre you sure?"),
                                          QStringLiteral("Delete?"), WindowServices::Icon::Question,
                                          WindowServices::Buttons::YesNo});
    if (answer != WindowServices::Answer::Yes)
        return;

    // The roster goes first: if it cannot be written, nothing has changed anywhere.
    const Workspace &ws = m_state.workspace();
    // Held aside so that a failed write can put the record back at the same row.
    MemberRecord removed = std::move(table[row]);
    table.erase(table.begin() + row);
    const QString error = WriteRoster(ws.roster(), table, RosterOrder::Table);
    if (!error.isEmpty()) {
        table.insert(table.begin() + row, std::move(removed));
        reportError(error, QStringLiteral("Nothing was deleted."));
        return;
    }
    // Both errors are kept and reported further down, after list and boxes are in step with the
    // table, because a report waits for the operator.
    const QString releaseError = ReleaseAliasNumber(ws.invalidChars(), alias);
    const QString purgeError = PurgeForcedTimes(ws.times(), alias);
    // The forced-times list would otherwise go on showing times no longer in effect.
    m_state.RefreshForcedTimes();

    // The table lost this row above, so the same index now goes from the list. Until then the list
    // is one row longer.
    emit m_events.removed(row);
    // The boxes must not keep the deleted member's data; when the table is now empty, nothing
    // fills them again and they stay blank.
    clearBoxes();
    m_status->setCurrentIndex(Active);

    // The member is already gone from the roster, so these failures are told and not undone. Both
    // notices can appear, one after the other.
    if (!releaseError.isEmpty())
        reportError(releaseError, QStringLiteral("The member was deleted, but the alias keeps its number."));
    if (!purgeError.isEmpty())
        reportError(purgeError, QStringLiteral("The member was deleted, but the forced times of ") + toDisplay(alias)
                                    + QStringLiteral(" are still in effect."));

    if (!table.empty())
        selectMember(0);
    else
        ShowMember();
}
