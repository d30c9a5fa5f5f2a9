/*
 * Judges colour texts the way a browser would and shows the verdict beside an edit box. Each
 * change of the box's text reaches showColour(), which asks browserColour() and then shows
 * nothing, a warning text or a painted sample. browserColour() checks a text against its own
 * pattern and name list before Qt may parse it, because Qt accepts forms that are not wanted here.
 */
#include "ColourSwatch.h"

#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <algorithm>

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QStringList &cssColourNames()
{
    // Qt knows the SVG colours, which are CSS's but for "rebeccapurple"; "transparent"
    // is no colour a font can take.
    static const QStringList names = [] {
        QStringList n = QColor::colorNames();
        n.removeAll(QStringLiteral("transparent"));
        n << QStringLiteral("rebeccapurple");
        // The added name stands at the end until this sort, and browserColour() searches by
        // halves, which needs sorted order.
        n.sort();
        return n;
    }();
    return names;
}

std::optional<QColor> browserColour(const QString &text)
{
    const QString t = text.trimmed().toLower();
    // Only three or six digits pass: " #FFF " is trimmed and lowered to "#fff" and gives white,
    // while "#80ff0000" is refused although Qt would read it as a colour with alpha.
    static const QRegularExpression hex(QStringLiteral("^#([0-9a-f]{3}|[0-9a-f]{6})$"));
    if (hex.match(t).hasMatch())
        return QColor::fromString(t);
    if (t == QLatin1String("rebeccapurple"))
        return QColor(0x66, 0x33, 0x99);
    // Checking the list first keeps out names that Qt alone knows, such as "transparent".
    if (std::binary_search(cssColourNames().begin(), cssColourNames().end(), t))
        return QColor::fromString(t);
    return std::nullopt;
}

ColourSwatch::ColourSwatch(QLineEdit *box, Width width, QWidget *parent) : QLabel(parent)
{
    // The box must have its object name by now, as it is read just once. A name without the "txt"
    // prefix is kept whole before the suffix.
    QString name = box->objectName();
    if (name.startsWith(QLatin1String("txt")))
        name = QStringLiteral("lbl") + name.mid(3);
    setObjectName(name + QStringLiteral("Swatch"));
    setTextFormat(Qt::PlainText);
    if (width == Width::Steady)
        setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("unknown colour")));
    connect(box, &QLineEdit::textChanged, this, &ColourSwatch::showColour);
    // The signal reports later changes only, so the text already in the box is shown by hand.
    showColour(box->text());
}

void ColourSwatch::showColour(const QString &text)
{
    const std::optional<QColor> colour = browserColour(text);
    // Blank text has to be tested before the missing colour, since browserColour() returns nothing
    // for both and an empty box should not be called unknown.
    if (text.trimmed().isEmpty()) {
        clear();
        setToolTip({});
    } else if (!colour) {
        setText(QStringLiteral("unknown colour"));
        setToolTip(QStringLiteral("A browser does not know the colour \"%1\".").arg(text));
    } else {
        // A square as tall as a line of text, framed so that white shows too.
        const int side = fontMetrics().height();
        QPixmap square(side * 2, side);
        square.fill(*colour);
        QPainter p(&square);
        p.setPen(palette().color(QPalette::WindowText));
        // A one pixel outline reaches one pixel past the rectangle's width and height. For a 32 by
        // 16 pixmap the rectangle is 31 by 15, which puts the right and bottom edges on the last
        // pixels.
        p.drawRect(square.rect().adjusted(0, 0, -1, -1));
        // Painting must end before the pixmap is handed to the label.
        p.end();
        setPixmap(square);
        setToolTip(colour->name());
    }
}
