#pragma once
// A colour box's swatch: the colour as a browser draws it on the pages, or "unknown
// colour" for a text a browser does not know.
#include <QColor>
#include <QLabel>
#include <optional>

class QLineEdit;

// A CSS named colour (letter case ignored, as browsers do) or #rrggbb / #rgb; blanks
// around the text do not count. Nothing for any other text.
std::optional<QColor> browserColour(const QString &text);
// The CSS named colours, in lower case.
const QStringList &cssColourNames();

class ColourSwatch : public QLabel
{
    Q_OBJECT
public:
    // Steady: always as wide as its longest text, so the box beside it never jumps;
    // Narrow: as wide as what it shows, for where room is short.
    enum class Width { Steady, Narrow };
    // Follows box's text; named after it with "Swatch" for "txt" (txtPtColor gives
    // lblPtColorSwatch).
    ColourSwatch(QLineEdit *box, Width width, QWidget *parent = nullptr);

private:
    void showColour(const QString &text);
};
