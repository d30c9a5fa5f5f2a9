/*
 * Carries out a run's requests on real widgets: boxes, status text, progress bars, caption and a
 * repeating timer. Bar values are stored here first and then shown, so they can be set before
 * attach() supplies the widgets and read back unchanged. Boxes and yield() let events through, so
 * a click can change things before the call returns. After shutDown() boxes answer at once without
 * appearing and the timer can no longer be armed, which lets a run that is cut off come to its
 * end.
 */
#include "WidgetServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// The return after the switch serves values outside the enumeration.
QMessageBox::Icon boxIcon(WindowServices::Icon icon)
{
    switch (icon) {
    case WindowServices::Icon::Error: return QMessageBox::Critical;
    case WindowServices::Icon::Information: return QMessageBox::Information;
    case WindowServices::Icon::Question: return QMessageBox::Question;
    case WindowServices::Icon::Warning: return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}

// The answer that stops whatever asked: used when a box is closed without a button
// and when the program is ending.
WindowServices::Answer stopAnswer(WindowServices::Buttons buttons)
{
    // A caller that repeats on Retry has to get Abort here, or it would go on asking after the
    // program began to close.
    switch (buttons) {
    case WindowServices::Buttons::Ok: return WindowServices::Answer::Ok;
    case WindowServices::Buttons::YesNo: return WindowServices::Answer::No;
    case WindowServices::Buttons::AbortRetryIgnore:
    case WindowServices::Buttons::AbortRetryIgnoreAll: return WindowServices::Answer::Abort;
    }
    return WindowServices::Answer::Ok;
}

} // namespace

// The timer belongs to timerParent, which deletes it.
WidgetServices::WidgetServices(QWidget *timerParent) : m_timer(new QTimer(timerParent))
{
    m_timer->setObjectName(QStringLiteral("tmrDownload"));
    // The timer repeats each second until stopTimer(), not just once per arming.
    m_timer->setInterval(1000);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
        // The tick may stop or re-arm the timer, which replaces m_onTick: run a copy.
        if (auto tick = m_onTick)
            tick();
    });
}

void WidgetServices::attach(const Widgets &widgets)
{
    m_w = widgets;
    // Values set before the widgets were known appear now. The loop covers the bars numbered 0 to
    // 3.
    for (int i = 0; i < 4; ++i)
        showBar(static_cast<Bar>(i));
}

WindowServices::Answer WidgetServices::messageBox(const QString &text, const QString &title, Icon icon,
                                                  Buttons buttons, const QuestionContext &)
{
    if (m_shutDown)
        return stopAnswer(buttons);
    // A hidden window is not used as parent, so the box then stands on its own.
    QWidget *parent = m_w.window && m_w.window->isVisible() ? m_w.window : nullptr;
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText); // aliases and server replies are shown as typed
    box.setWindowModality(Qt::ApplicationModal);
    // Each set names its escape button, so that Esc or the close button gives the same answer as
    // stopAnswer().
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // A question that destroys or trusts something (deleting a member, accepting a
        // certificate) must not be answered Yes by a stray Enter.
        box.setDefaultButton(icon == Icon::Question ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    case Buttons::AbortRetryIgnore:
    case Buttons::AbortRetryIgnoreAll:
        box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        box.setDefaultButton(QMessageBox::Retry);
        box.setEscapeButton(QMessageBox::Abort);
        break;
    }
    QPushButton *ignoreAll = nullptr;
    // Qt has no standard button for this answer, so one is added beside the other three.
    if (buttons == Buttons::AbortRetryIgnoreAll) {
        ignoreAll = box.addButton(QStringLiteral("Ignore All"), QMessageBox::AcceptRole);
        ignoreAll->setObjectName(QStringLiteral("cmdIgnoreAll"));
    }
    box.exec();
    // This must come before the switch: standardButton() knows only standard buttons, so "Ignore
    // All" would land in the default branch and count as Abort.
    if (ignoreAll && box.clickedButton() == ignoreAll)
        return Answer::IgnoreAll;
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return stopAnswer(buttons);
    }
}

void WidgetServices::finishedBox(const QString &text, const QString &title, const QString &informative,
                                 const QString &sitePage)
{
    // Once the program is ending the box is skipped, and the site is not opened either.
    if (m_shutDown)
        return;
    QWidget *parent = m_w.window && m_w.window->isVisible() ? m_w.window : nullptr;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText);
    // The text is escaped so that a "<" shows as typed, and then its line ends become HTML breaks.
    // In the other order the breaks themselves would be escaped and shown.
    box.setInformativeText(informative.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *open = box.addButton(QStringLiteral("Open Site"), QMessageBox::ActionRole);
    open->setObjectName(QStringLiteral("cmdOpenSite"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // The page opens after the box has closed. sitePage is a local file path, not a web address.
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(sitePage));
}

// Cancel, an empty entry and a program that is ending all give an empty string, so the caller
// cannot tell them apart.
QString WidgetServices::inputBox(const QString &prompt, const QString &title)
{
    if (m_shutDown)
        return {};
    QWidget *parent = m_w.window && m_w.window->isVisible() ? m_w.window : nullptr;
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("inputBox"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

void WidgetServices::yield()
{
    // Pending clicks and timer ticks are handled inside this call, exitNow() among them, so the
    // caller must expect changed state afterwards.
    QCoreApplication::processEvents();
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

// Gives the value as it was set, not as shown: with a maximum of 100 and a value of 120 the widget
// stands at 100 and this returns 120.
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
    // A maximum of 0 becomes 1, so a value of 5 then shows as a full bar of 1.
    const int maximum = std::max(1, m_maxima[static_cast<int>(bar)]);
    // The range is set first, because a value outside the old range would be ignored.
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
    // "Cancel" is usable exactly while the tabs are not, so one call marks both the start and the
    // end of a run.
    if (m_w.tabs)
        m_w.tabs->setEnabled(enabled);
    if (m_w.cancel)
        m_w.cancel->setEnabled(!enabled);
}

void WidgetServices::armTimer(std::function<void()> onTick)
{
    if (m_shutDown)
        return;
    // There is one callback at a time; arming again replaces it and starts the second anew.
    m_onTick = std::move(onTick);
    m_timer->start(); // restarting replaces a pending tick
}

void WidgetServices::stopTimer()
{
    m_timer->stop();
    // Dropping the callback also frees what it captured. A tick that stops its own timer still
    // finishes, since it runs from a copy.
    m_onTick = nullptr;
}

bool WidgetServices::timerArmed() const
{
    return m_timer->isActive();
}

void WidgetServices::shutDown()
{
    // The flag is set first and not taken back here, so later calls to armTimer() do nothing.
    m_shutDown = true;
    stopTimer();
}
