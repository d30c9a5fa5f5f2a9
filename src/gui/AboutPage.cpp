/*
 * Builds a page of labels once, in the constructor: logo and program details on top, then the
 * slogan, the contact links and the working folder at the bottom. The helpers line() and link()
 * make plain and clickable labels, and FolderLabel draws its text shortened to the width it has.
 * These labels are made without a parent; they become the page's children when its layout takes
 * them in, and are deleted with it.
 */
#include "gui/AboutPage.h"

#include "gui/HelpPage.h"
#include "gui/Named.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char ReleaseDate[] = "22 December 2026";

QLabel *line(const QString &text, int pointSizeDelta = 0, bool bold = false)
{
    auto *label = new QLabel(text);
    // Plain text keeps characters such as "<" from being taken as markup; a "\n" still breaks the
    // line.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    // The delta is added to the label's default size: 5 turns 9 points into 14.
    if (pointSizeDelta)
        f.setPointSizeF(f.pointSizeF() + pointSizeDelta);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

// "Web: https://..." with the address a link the mouse and the keyboard (Tab, Enter) open
// in the browser; a screen reader hears the label and the address.
QLabel *link(const char *objectName, const QString &label, const QString &url, const QString &shown = {})
{
    const QString text = shown.isEmpty() ? url : shown;
    // All three parts are escaped because the label shows rich text: a quote in the address, for
    // example, would otherwise end the href early.
    auto *l = new QLabel(QStringLiteral("%1: <a href=\"%2\">%3</a>")
                             .arg(label.toHtmlEscaped(), url.toHtmlEscaped(), text.toHtmlEscaped()));
    l->setObjectName(QLatin1String(objectName));
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Without this a click would only emit linkActivated(), which nothing here handles.
    l->setOpenExternalLinks(true);
    // Built from the unescaped strings, as an accessible name is plain text.
    l->setAccessibleName(QStringLiteral("%1: %2").arg(label, text));
    return l;
}

// A long working folder is shortened in the middle rather than widening the window;
// the tool tip holds it whole.
class FolderLabel : public QLabel
{
public:
    explicit FolderLabel(const QString &text) : QLabel(text) { setTextFormat(Qt::PlainText); }
    // QLabel would ask for the width of its whole text; a minimum of 1 pixel lets the layout make
    // it narrower. The height stays QLabel's.
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's own drawing. The shortening is worked out at each paint from the current
    // width, so it follows a resize, while text() keeps the whole string.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        style()->drawItemText(&p, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width()),
                              foregroundRole());
    }
};

} // namespace

AboutPage::AboutPage(const QString &workingFolder, QWidget *parent) : QWidget(parent)
{
    auto *logo = named<QLabel>("picLogo");
    logo->setPixmap(QPixmap(QStringLiteral(":/quorvane/logo.png")));
    logo->setScaledContents(true); // the picture is stretched to its frame
    logo->setFixedSize(96, 96);

    auto *name = line(QStringLiteral("Quorvane Updater %1").arg(QLatin1String(QUORVANE_VERSION)), 5, true);
    name->setObjectName(QStringLiteral("lblAboutName"));
    // Two lines of their own: a wrapped label can be cut off at a large font.
    auto *notice = line(QStringLiteral("Free to use, copy and pass on.\nProvided as it is, without any warranty."));

    auto *head = new QVBoxLayout;
    head->setSpacing(2);
    head->addWidget(name);
    head->addWidget(line(QStringLiteral("Released %1").arg(QLatin1String(ReleaseDate))));
    head->addWidget(line(QStringLiteral("Written by the Fernhollow Workshop")));
    head->addWidget(notice);
    head->addStretch(1);

    auto *slogan = line(QStringLiteral("Every second counts at\nquorvane.example.org!"), 3, true);
    slogan->setObjectName(QStringLiteral("lblSlogan"));
    slogan->setStyleSheet(QStringLiteral("color: #8b0000;")); // dark red
    slogan->setAlignment(Qt::AlignCenter);

    auto *contact = new QVBoxLayout;
    contact->setSpacing(0);
    contact->addWidget(line(QStringLiteral("Contact"), 0, true));
    contact->addWidget(link("lnkEmail", QStringLiteral("E-mail"), QStringLiteral("mailto:keepers@quorvane.example.org"),
                            QStringLiteral("keepers@quorvane.example.org")));
    contact->addWidget(link("lnkWeb", QStringLiteral("Web"), QStringLiteral("https://quorvane.example.org/")));
    contact->addWidget(
        link("lnkForum", QStringLiteral("Forum"), QStringLiteral("https://forum.quorvane.example.org/")));
    const QString manual = installedManual();
    // When installedManual() gives an empty string the Help line is left out. fromLocalFile()
    // turns the path into a file URL, which the link needs.
    if (!manual.isEmpty())
        contact->addWidget(link("lnkManual", QStringLiteral("Help"), QUrl::fromLocalFile(manual).toString(),
                                QStringLiteral("the user's manual (F1)")));

    const QString shownFolder = QDir::toNativeSeparators(workingFolder);
    auto *folder = new FolderLabel(QStringLiteral("Working folder: %1").arg(shownFolder));
    folder->setObjectName(QStringLiteral("lblWorkingFolder"));
    folder->setToolTip(shownFolder);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(logo, 0, Qt::AlignTop);
    // The stretch of 1 gives the spare width to the text, while the logo keeps its fixed 96
    // pixels.
    top->addLayout(head, 1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 8);
    page->setSpacing(8);
    page->addLayout(top);
    page->addWidget(slogan);
    page->addLayout(contact);
    // Takes up the spare height, so the folder line stays at the bottom edge.
    page->addStretch(1);
    page->addWidget(folder);
}
