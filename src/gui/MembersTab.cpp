/*
 * Lets the operator browse, search, add, edit and delete members, with a list on the left and edit
 * boxes beside it. A list row is used directly as an index into m_state.members(), so the two have
 * to stay in step. Selecting a member leads to ShowMember, which copies the record into the boxes;
 * Save copies the boxes into a copy of the record and hands that to m_roster. While m_selecting is
 * set, the selectionChanged handler stays out of the way, and the method that set it decides what
 * the boxes show next.
 */
#include "gui/MembersTab.h"

#include "gui/ColourSwatch.h"
#include "gui/EditorText.h"
#include "gui/ModalQuestion.h"
#include "state/AppState.h"
#include "state/MemberListModel.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Goes in front of a page address that starts with neither of these two schemes; see eventFilter.
const QString PageScheme = QStringLiteral("http://");
const QString SecurePageScheme = QStringLiteral("https://");

// Positions in cboStatus, in the order addItems fills it: a change there needs the same change
// here. The record itself holds a letter, "A" or "B", which ShowMember and Save translate from and
// to these positions.
enum StatusEntry { Active = 0, Banned = 1 };

// A caption that names its box for a screen reader and focuses it with its access key.
QLabel *caption(const QString &text, const QString &name, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

} // namespace

MembersTab::MembersTab(AppState &state, WindowServices &ui, QWidget *parent)
    : QWidget(parent), m_state(state), m_ui(ui), m_roster(state), m_model(MemberListModel::of(state))
{
    // Has to come first: the connections below need the widgets, and setModel gives the list a new
    // selection model, so a connection made to an earlier one would hear nothing.
    buildControls();

    // Selection by the operator (click or keys); the program selects through selectMember.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // selectMember and DeleteMember fill the boxes themselves once they are through; reacting
        // here as well would do it in the middle of their work.
        if (m_selecting)
            return;
        // A Ctrl+click would leave no member selected and Save silently doing nothing:
        // the member stays selected, as the boxes still show it.
        if (const QModelIndex current = m_list->currentIndex();
            current.isValid() && !m_list->selectionModel()->hasSelection()) {
            // The select call below emits selectionChanged again; muted, this handler does not run
            // a second time inside itself.
            const Selecting quiet(m_selecting);
            m_list->selectionModel()->select(current, QItemSelectionModel::Select);
            return;
        }
        ShowMember();
    });
    // A click on the member already selected shows it afresh, dropping unsaved typing.
    connect(m_list, &QListView::clicked, this, &MembersTab::ShowMember);
    connect(m_search, &QPushButton::clicked, this, &MembersTab::Search);
    connect(m_new, &QPushButton::clicked, this, &MembersTab::NewMember);
    connect(m_delete, &QPushButton::clicked, this, &MembersTab::DeleteMember);
    connect(m_save, &QPushButton::clicked, this, &MembersTab::Save);
    // Lets eventFilter see the box lose the focus, which is when an address without a scheme gets
    // one.
    m_page->installEventFilter(this);

    // The table was replaced: its positions mean other members now, so nothing stays
    // selected; the boxes keep what they show.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { enableMemberButtons(false); });
    // The row taken out may or may not have been the selected one, so the buttons follow what is
    // selected now. The boxes are not refilled here; DeleteMember sees to that for its own
    // removals.
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, [this] { enableMemberButtons(selectedRow() >= 0); });
}

// Creates the controls first and the layouts after them, because a caption needs the control it
// belongs to. The order of creation is also the order of the Tab key: list, boxes, status,
// buttons.
void MembersTab::buildControls()
{
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("lstMembers"));
    // The view does not own the model, which is shared through MemberListModel::of.
    m_list->setModel(&m_model);
    // One line per alias: without this the list measures every row each time it is
    // laid out, which holds the window for about half a second at 100,000 members.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Members:")); // a list takes no name from its caption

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
    m_initials->setAccessibleDescription(QStringLiteral("At most 2 characters, shown on the leaders page"));
    m_color->setAccessibleDescription(QStringLiteral("A colour name or #rrggbb for the member's name on the pages"));
    m_page->setAccessibleDescription(QStringLiteral("The address of the member's page of times"));
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("cboStatus"));
    m_status->addItems({QStringLiteral("Active"), QStringLiteral("Banned")});
    // No status is chosen until a member is shown; with nothing chosen, Save leaves the record's
    // own status as it is.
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
    listColumn->addWidget(caption(QStringLiteral("&Members:"), QStringLiteral("lblMembersCaption"), m_list, this));
    listColumn->addWidget(m_list, 1);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(3);
    // Top to bottom as they appear in the grid. The ampersand marks the access key: M, L, I, R, O,
    // P, E, T for the captions and S, N, D, A for the buttons are each used once on this tab. A
    // new caption needs another letter, since a key with two holders only moves the focus between
    // them.
    const struct {
        const char *text;
        const char *name;
        QWidget *control;
    } rows[] = {
        {"A&lias:", "lblAliasCaption", m_alias},
        {"&Initials:", "lblInitialsCaption", m_initials},
        {"&Real Name:", "lblRealNameCaption", m_realName},
        {"C&olor:", "lblColorCaption", m_color},
        {"&Page:", "lblPageCaption", m_page},
        {"&Email:", "lblEmailCaption", m_email},
        {"Sta&tus:", "lblStatusCaption", m_status},
    };
    int r = 0;
    for (const auto &row : rows) {
        fields->addWidget(caption(QString::fromLatin1(row.text), QString::fromLatin1(row.name), row.control, this), r,
                          0);
        // The grid has one cell for the control, so the colour box and its swatch share a layout
        // of their own there; the stretch of 1 gives the spare width to the box.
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
    // After the loop r is 7, the empty row below the seven fields. It takes the spare height, so
    // the fields stay together at the top.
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

void MembersTab::enableMemberButtons(bool memberSelected)
{
    // Save and Delete act on the selected member only. A disabled Save also tells the
    // operator that boxes left showing a member after a reload belong to no one.
    m_delete->setEnabled(memberSelected);
    m_save->setEnabled(memberSelected);
}

// The selected member's position in the table, or -1 for none. In a Qt view an item can be current
// without being selected, so both are checked. The row is also held against the table's size,
// because callers index the table with the result without another test: with 3 members, row 3
// gives -1.
int MembersTab::selectedRow() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || current.row() >= static_cast<int>(m_state.members().size())
        || !m_list->selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

// Selects a row for the program and shows its member. The list's signal is muted and ShowMember
// called once at the end, so the boxes are filled even if the row was selected already and no
// signal would come. An invalid index leaves no current item, and ShowMember then turns off Save
// and Delete.
void MembersTab::selectMember(int row)
{
    {
        const Selecting quiet(m_selecting);
        const QModelIndex index = m_model.index(row);
        m_list->setCurrentIndex(index);
        if (index.isValid())
            m_list->scrollTo(index);
    }
    ShowMember();
}

// Fills the boxes from the stored record, writing over whatever was typed. With no member selected
// only the buttons change and the boxes keep their text.
void MembersTab::ShowMember()
{
    const int row = selectedRow();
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

// Leaves the status box alone; DeleteMember sets it separately.
void MembersTab::clearBoxes()
{
    for (QLineEdit *edit : {m_alias, m_initials, m_realName, m_color, m_page, m_email})
        edit->clear();
}

// Goes through the table from the top and stops at the first match, so of two members with the
// same alias only the upper one is found. An empty answer or a failed search ends in a notice and
// leaves the selection and the boxes untouched.
void MembersTab::Search()
{
    const QString answer = askTextAndWait(m_ui, QStringLiteral("Please enter an alias:"), QStringLiteral("Search"));
    if (answer.isEmpty()) {
        askAndWait(m_ui, {WindowServices::Topic::Notice, QStringLiteral("You must enter an alias name."),
                          QStringLiteral("No Alias"), WindowServices::Icon::Information, WindowServices::Buttons::Ok});
        return;
    }
    const MemberTable &table = m_state.members();
    for (size_t i = 0; i < table.size(); ++i) {
        // The whole text, letter case ignored; blanks count.
        if (toDisplay(table[i].Alias).compare(answer, Qt::CaseInsensitive) == 0) {
            selectMember(static_cast<int>(i));
            return;
        }
    }
    askAndWait(m_ui, {WindowServices::Topic::Notice, QStringLiteral("Member not found. Please check your spelling."),
                      QStringLiteral("Not Found"), WindowServices::Icon::Information, WindowServices::Buttons::Ok});
}

void MembersTab::NewMember()
{
    // addMember returns the new member's position. The model has to know the new row by the time
    // it returns, as selectMember asks the model for that row's index at once.
    selectMember(m_roster.addMember());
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
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && selectedRow() >= 0
            && !m_page->text().startsWith(PageScheme) && !m_page->text().startsWith(SecurePageScheme))
            m_page->setText(PageScheme + m_page->text());
    }
    // The base class returns false, so the event goes on to the box, which needs its own focus-out
    // to end editing.
    return QWidget::eventFilter(watched, event);
}

// One box per problem, each answered before the next appears; an outcome without problems shows
// nothing.
void MembersTab::reportProblems(const RosterService::Outcome &outcome)
{
    for (const RosterService::Problem &p : outcome.problems)
        askAndWait(m_ui, {WindowServices::Topic::Notice, p.reason + QStringLiteral("\r\n") + p.consequence,
                          QStringLiteral("Error"), WindowServices::Icon::Error, WindowServices::Buttons::Ok});
}

void MembersTab::Save()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // All six boxes are checked before anything is written, so a refusal leaves the record
    // unchanged and the typing in place for correction.
    const QString unstorable = refuseUnstorableText({{m_alias, QStringLiteral("Alias")},
                                                     {m_initials, QStringLiteral("Initials")},
                                                     {m_realName, QStringLiteral("Real Name")},
                                                     {m_color, QStringLiteral("Color")},
                                                     {m_page, QStringLiteral("Page")},
                                                     {m_email, QStringLiteral("Email")}});
    if (!unstorable.isEmpty()) {
        askAndWait(m_ui, {WindowServices::Topic::Notice, unstorable, QStringLiteral("Error"),
                          WindowServices::Icon::Warning, WindowServices::Buttons::Ok});
        return;
    }
    // Starting from a copy of the stored record keeps the values of any field that has no box on
    // this tab.
    MemberRecord edited = m_state.members()[row];
    edited.Alias = fieldText(m_alias->text());
    edited.Initials = fieldText(m_initials->text());
    edited.RealName = fieldText(m_realName->text());
    edited.Color = fieldText(m_color->text());
    edited.Page = fieldText(m_page->text());
    edited.Email = fieldText(m_email->text());
    if (m_status->currentIndex() == Active)
        edited.Status = "A";
    else if (m_status->currentIndex() == Banned)
        edited.Status = "B";

    const RosterService::Outcome outcome = m_roster.saveMember(row, edited);
    reportProblems(outcome);
    // After a reordering, row may stand for another member, so the selection starts again at the
    // top. Without one, this method leaves the selection and the boxes as they are.
    if (outcome.reordered && !m_state.members().empty())
        selectMember(0);
}

void MembersTab::DeleteMember()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const Text alias = m_state.members()[row].Alias;
    const auto answer =
        askAndWait(m_ui, {WindowServices::Topic::Delete,
                          QStringLiteral("All saved data for ") + toDisplay(alias)
                              + QStringLiteral(" will be lost.\r\nAre you sure?"),
                          QStringLiteral("Delete?"), WindowServices::Icon::Question, WindowServices::Buttons::YesNo});
    if (answer != WindowServices::Answer::Yes)
        return;

    // Declared outside the block because the muting has to end with the deletion, while the
    // outcome is needed after it.
    RosterService::Outcome outcome;
    {
        // The list loses the selected member: what it shows next is chosen below.
        const Selecting quiet(m_selecting);
        outcome = m_roster.deleteMember(row);
    }
    // Done before the problems are reported, so the deleted member's data does not stand in the
    // boxes while the operator reads them.
    if (outcome.done) {
        clearBoxes();
        m_status->setCurrentIndex(Active);
    }
    reportProblems(outcome);
    // Nothing was deleted, so the boxes stay filled and no other member is chosen.
    if (!outcome.done)
        return;

    // While muted, the view may have moved to a neighbouring row by itself; selecting the first
    // member brings list and boxes together again. With the table now empty, ShowMember finds no
    // selection and turns off Save and Delete, and the boxes stay cleared.
    if (!m_state.members().empty())
        selectMember(0);
    else
        ShowMember();
}
