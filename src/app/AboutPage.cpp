/*
 * Builds a static page in one pass of the constructor, and nothing here changes a label
 * afterwards, so the folder shown is the one passed in at construction. Almost every text goes
 * through one helper that makes a plain-text label, and nested layouts then place the labels. The
 * labels start without a parent; they come to belong to the page once their layout is joined to
 * the outermost one, which is installed on the page itself.
 */
#include "AboutPage.h"

#include "Named.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const char ReleaseDate[] = "22 December 2026";

// Plain text keeps a character such as < in a folder name from being read as markup. The delta is
// in points on top of the label's default font, so 5 turns 9 pt into 14 pt, and 0 leaves the size
// untouched.
QLabel *line(const QString &text, int pointSizeDelta = 0, bool bold = false)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    if (pointSizeDelta)
        f.setPointSizeF(f.pointSizeF() + pointSizeDelta);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

} // namespace

AboutPage::AboutPage(const QString &workingFolder, QWidget *parent) : QWidget(parent)
{
    auto *logo = named<QLabel>("picLogo");
    logo->setPixmap(QPixmap(QStringLiteral(":/quorvane/logo.png")));
    logo->setScaledContents(true); // the picture is stretched to its frame
    logo->setFixedSize(96, 96);

    auto *name = line(QStringLiteral("Quorvane Updater %1").arg(QLatin1String(QUORVANE_VERSION)), 5, true);
    name->setObjectName(QStringLiteral("lblAboutName"));
    auto *notice = line(QStringLiteral("Free to use, copy and pass on. Provided as it is, "
                                       "without any warranty."));
    notice->setWordWrap(true);

    auto *head = new QVBoxLayout;
    head->setSpacing(2);
    head->addWidget(name);
    head->addWidget(line(QStringLiteral("Released %1").arg(QLatin1String(ReleaseDate))));
    head->addWidget(line(QStringLiteral("Written by the Fernhollow Workshop")));
    head->addWidget(notice);
    head->addStretch(1);

    auto *slogan = line(QStringLiteral("Every second counts at quorvane.example.org!"), 3, true);
    slogan->setObjectName(QStringLiteral("lblSlogan"));
    slogan->setStyleSheet(QStringLiteral("color: #8b0000;")); // dark red
    slogan->setWordWrap(true);
    slogan->setAlignment(Qt::AlignCenter);

    auto *contact = new QVBoxLayout;
    contact->setSpacing(0);
    contact->addWidget(line(QStringLiteral("Contact"), 0, true));
    contact->addWidget(line(QStringLiteral("E-mail: keepers@quorvane.example.org")));
    contact->addWidget(line(QStringLiteral("Web: https://quorvane.example.org/")));
    contact->addWidget(line(QStringLiteral("Forum: https://forum.quorvane.example.org/")));

    // A long path may break after any separator, so it never widens the window.
    const QString shownFolder = QDir::toNativeSeparators(workingFolder);
    // The zero-width spaces go into a copy, so the tooltip still shows the path without them.
    QString breakable = shownFolder;
    breakable.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    auto *folder = line(QStringLiteral("Working folder: %1").arg(breakable));
    folder->setObjectName(QStringLiteral("lblWorkingFolder"));
    folder->setWordWrap(true);
    folder->setToolTip(shownFolder);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(logo, 0, Qt::AlignTop);
    // The stretch of 1 gives the text all spare width beside the fixed-size logo.
    top->addLayout(head, 1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 8);
    page->setSpacing(8);
    page->addLayout(top);
    page->addWidget(slogan);
    page->addLayout(contact);
    // Takes up the spare height, which keeps the folder line at the bottom edge.
    page->addStretch(1);
    page->addWidget(folder);
}
