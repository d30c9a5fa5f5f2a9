/*
 * Shows messages, questions, status, progress and timer ticks through Qt widgets. ask() and
 * askText() put a question in a queue and showNext() opens one box at a time; when it finishes,
 * the reply is called and the next one opens, so a caller gets its answer by callback and not as a
 * return value. Bar values are kept here and only copied to the widgets, within the range these
 * can show. After shutDown() no box opens and no timer starts: new questions get their stopping
 * answer at once, inside the call.
 */
#include "gui/WidgetServices.h"

#include "gui/AccessKeys.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

namespace {

QMessageBox::Icon boxIcon(WindowServices::Icon icon)
{
    switch (icon) {
        case WindowServices::Icon::Error: return QMessageBox::Critical;
        case WindowServices::Icon::Information: return QMessageBox::Information;
        case WindowServices::Icon::Question: return QMessageBox::Question;
        case WindowServices::Icon::Warning: return QMessageBox::Warning;
    }
    // Reached only by a value outside the enumeration.
    return QMessageBox::NoIcon;
}

// The answer that stops whatever asked: used when a box is closed without a button
// and when the program is ending.
WindowServices::Answer stopAnswer(WindowServices::Buttons buttons)
{
    switch (buttons) {
        case WindowServices::Buttons::Ok: return WindowServices::Answer::Ok;
        case WindowServices::Buttons::YesNo: return WindowServices::Answer::No;
        case WindowServices::Buttons::AbortRetryIgnore:
        case WindowServices::Buttons::AbortRetryIgnoreAll: return WindowServices::Answer::Abort;
    }
    return WindowServices::Answer::Ok;
}

} // namespace

WidgetServices::WidgetServices(QWidget *timerParent) : m_timer(new QTimer(timerParent))
{
    m_timer->setObjectName(QStringLiteral("tmrDownload"));
    // The timer repeats every 1000 ms until stopTimer(), so a tick need not arm it again.
    m_timer->setInterval(1000);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
        // The tick may stop or re-arm the timer, which replaces m_onTick: run a copy.
        if (auto tick = m_onTick)
            tick();
    });
}

WidgetServices::~WidgetServices()
{
    // Drops waiting questions without a reply; a caller that must hear an answer needs shutDown()
    // first.
    m_waiting.clear();
    delete m_open.data();
}

void WidgetServices::attach(const Widgets &widgets)
{
    m_w = widgets;
    // Brings the new widgets up to the values set so far.
    for (int i = 0; i < 4; ++i)
        showBar(static_cast<Bar>(i));
}

QWidget *WidgetServices::boxParent() const
{
    // A box gets no parent while the window is missing or hidden, and then stands as a window of
    // its own.
    return m_w.window && m_w.window->isVisible() ? m_w.window : nullptr;
}

namespace {

QMessageBox *makeBox(const WindowServices::Question &q, QWidget *parent)
{
    auto *box = new QMessageBox(boxIcon(q.icon), q.title, q.text, QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("messageBox"));
    box->setTextFormat(Qt::PlainText); // aliases and server replies are shown as typed
    box->setWindowModality(Qt::ApplicationModal);
    switch (q.buttons) {
        case WindowServices::Buttons::Ok:
            box->setStandardButtons(QMessageBox::Ok);
            box->setDefaultButton(QMessageBox::Ok);
            box->setEscapeButton(QMessageBox::Ok);
            break;
        case WindowServices::Buttons::YesNo:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // A question that destroys or trusts something (deleting a member, accepting a
            // certificate) must not be answered Yes by a stray Enter.
            box->setDefaultButton(q.icon == WindowServices::Icon::Question ? QMessageBox::No : QMessageBox::Yes);
            box->setEscapeButton(QMessageBox::No);
            break;
        case WindowServices::Buttons::AbortRetryIgnore:
        case WindowServices::Buttons::AbortRetryIgnoreAll:
            box->setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
            // Enter tries again, while Escape or closing the box aborts.
            box->setDefaultButton(QMessageBox::Retry);
            box->setEscapeButton(QMessageBox::Abort);
            break;
    }
    // Called before the two extra buttons are added, which bring their own access keys in their
    // texts.
    giveAccessKeys(box);
    if (q.buttons == WindowServices::Buttons::AbortRetryIgnoreAll) {
        // There is no standard button for this one; showNext() recognises it by its object name,
        // as it does cmdOpenSite.
        QPushButton *all = box->addButton(QStringLiteral("Ignore A&ll"), QMessageBox::AcceptRole);
        all->setObjectName(QStringLiteral("cmdIgnoreAll"));
    }
    // Escaped first, then the line breaks become tags: the other way round, the breaks themselves
    // would be escaped and shown as text.
    if (!q.informative.isEmpty())
        box->setInformativeText(q.informative.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    if (!q.openFile.isEmpty()) {
        // Beside OK, not in its place: the box still closes with OK or Escape.
        QPushButton *open = box->addButton(QStringLiteral("Open &Site"), QMessageBox::ActionRole);
        open->setObjectName(QStringLiteral("cmdOpenSite"));
        box->setDefaultButton(QMessageBox::Ok);
    }
    return box;
}

WindowServices::Answer answerOf(QMessageBox::StandardButton pressed, WindowServices::Buttons buttons)
{
    switch (pressed) {
        case QMessageBox::Ok: return WindowServices::Answer::Ok;
        case QMessageBox::Yes: return WindowServices::Answer::Yes;
        case QMessageBox::No: return WindowServices::Answer::No;
        case QMessageBox::Abort: return WindowServices::Answer::Abort;
        case QMessageBox::Retry: return WindowServices::Answer::Retry;
        case QMessageBox::Ignore: return WindowServices::Answer::Ignore;
        // NoButton arrives here when the box was ended by done() with no button pressed, as in
        // shutDown(): YesNo then gives No.
        default: return stopAnswer(buttons);
    }
}

} // namespace

void WidgetServices::ask(const Question &question, const QObject *context, Reply reply)
{
    Pending p;
    p.question = question;
    // Remembered apart from the pointer, so that a context deleted meanwhile can be told from none
    // having been given.
    p.hasContext = context != nullptr;
    p.context = context;
    p.reply = std::move(reply);
    if (m_shutDown) {
        answer(p, stopAnswer(question.buttons), QString());
        return;
    }
    m_waiting.push_back(std::move(p));
    showNext();
}

void WidgetServices::askText(const QString &prompt, const QString &title, const QObject *context, TextReply reply)
{
    Pending p;
    p.text = true;
    p.question.text = prompt;
    p.question.title = title;
    p.hasContext = context != nullptr;
    p.context = context;
    p.textReply = std::move(reply);
    if (m_shutDown) {
        answer(p, Answer::Abort, QString());
        return;
    }
    m_waiting.push_back(std::move(p));
    showNext();
}

// The box stays application modal, as before, but is shown without a loop of its own:
// the window's event loop goes on and the answer comes through the box's finished().
void WidgetServices::showNext()
{
    // Also called after each reply; if that reply opened a box by asking something itself, this
    // stops a second one.
    if (m_open || m_waiting.empty() || m_shutDown)
        return;
    // Moved out of the queue, and shared because the handler that outlives this call needs it.
    auto pending = std::make_shared<Pending>(std::move(m_waiting.front()));
    m_waiting.pop_front();
    if (pending->hasContext && !pending->context) {
        showNext(); // whoever asked is gone
        return;
    }
    if (pending->text) {
        auto *dialog = new QInputDialog(boxParent());
        dialog->setObjectName(QStringLiteral("inputBox"));
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setInputMode(QInputDialog::TextInput);
        dialog->setWindowTitle(pending->question.title);
        dialog->setLabelText(pending->question.text);
        giveAccessKeys(dialog);
        QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, pending](int result) {
            // deleteLater(), since the dialog is still sending finished() and its text is read
            // below. m_open is cleared before the reply, so a question asked there can be shown
            // right away.
            dialog->deleteLater();
            m_open = nullptr;
            // Cancel replies with a null string; the Ok passed along is not used for text
            // questions.
            answer(*pending, Answer::Ok, result == QDialog::Accepted ? dialog->textValue() : QString());
            showNext();
        });
        m_open = dialog;
        dialog->show();
        return;
    }
    QMessageBox *box = makeBox(pending->question, boxParent());
    QObject::connect(box, &QDialog::finished, box, [this, box, pending] {
        box->deleteLater();
        m_open = nullptr;
        const QAbstractButton *clicked = box->clickedButton();
        const QString clickedName = clicked ? clicked->objectName() : QString();
        if (clickedName == QLatin1String("cmdOpenSite"))
            QDesktopServices::openUrl(QUrl::fromLocalFile(pending->question.openFile));
        // The two extra buttons are tested by name because answerOf() knows only standard buttons:
        // Ignore All would come back from it as Abort.
        const Answer a = clickedName == QLatin1String("cmdIgnoreAll") ? Answer::IgnoreAll
                         : clickedName == QLatin1String("cmdOpenSite")
                             ? Answer::Ok
                             : answerOf(box->standardButton(box->clickedButton()), pending->question.buttons);
        answer(*pending, a, QString());
        showNext();
    });
    m_open = box;
    box->show();
}

void WidgetServices::answer(Pending &pending, Answer a, const QString &text)
{
    if (pending.hasContext && !pending.context)
        return;
    if (pending.text) {
        // The callback is taken out before it is called, so a question is answered at most once,
        // even if the reply leads back here.
        if (auto reply = std::exchange(pending.textReply, nullptr))
            reply(text);
    } else if (auto reply = std::exchange(pending.reply, nullptr)) {
        reply(a);
    }
}

void WidgetServices::setStatus(const QString &text)
{
    if (m_w.status)
        m_w.status->setText(text);
}

void WidgetServices::setBarMaximum(Bar bar, int maximum)
{
    m_maxima[static_cast<int>(bar)] = maximum;
    showBar(bar);
}

void WidgetServices::setBarValue(Bar bar, int value)
{
    m_values[static_cast<int>(bar)] = value;
    showBar(bar);
}

int WidgetServices::barValue(Bar bar) const
{
    return m_values[static_cast<int>(bar)];
}

// The bar keeps the value the run set even where the widget cannot show it: a
// maximum of 0 would turn a QProgressBar into a busy indicator, and a value past
// the maximum would be dropped.
void WidgetServices::showBar(Bar bar)
{
    QProgressBar *w = m_w.bars[static_cast<int>(bar)];
    if (!w)
        return;
    // With maximum 0 the range is 0 to 1 and a value of 5 draws as 1; barValue() still returns 5.
    const int maximum = std::max(1, m_maxima[static_cast<int>(bar)]);
    w->setRange(0, maximum);
    w->setValue(std::clamp(m_values[static_cast<int>(bar)], 0, maximum));
}

void WidgetServices::setCaption(const QString &caption)
{
    if (m_w.window)
        m_w.window->setWindowTitle(caption);
}

void WidgetServices::setTabsEnabled(bool enabled)
{
    if (m_w.tabs)
        m_w.tabs->setEnabled(enabled);
    // Cancel is usable just while the tabs are not.
    if (m_w.cancel)
        m_w.cancel->setEnabled(!enabled);
}

void WidgetServices::armTimer(std::function<void()> onTick)
{
    if (m_shutDown)
        return;
    m_onTick = std::move(onTick);
    m_timer->start(); // restarting replaces a pending tick
}

void WidgetServices::stopTimer()
{
    m_timer->stop();
    // Lets go of whatever the callback captured.
    m_onTick = nullptr;
}

bool WidgetServices::timerArmed() const
{
    return m_timer->isActive();
}

void WidgetServices::shutDown()
{
    // Set first: the replies below may ask again or try to arm the timer, and the finished()
    // handler calls showNext(); none of these opens or starts anything now.
    m_shutDown = true;
    stopTimer();
    // Whatever asked hears the answer that stops it, the open box first: closed
    // without a button, it answers so.
    if (auto *open = qobject_cast<QDialog *>(m_open.data()))
        open->done(QDialog::Rejected);
    std::deque<Pending> waiting;
    // Answered from a local queue, so that m_waiting is already empty when the replies run.
    waiting.swap(m_waiting);
    for (Pending &p : waiting)
        answer(p, stopAnswer(p.question.buttons), QString());
}
