#pragma once
// The About tab: the logo, the program's name and version, who made it, how to reach
// them, and the working folder that is open.
#include <QWidget>

class AboutPage : public QWidget
{
    Q_OBJECT
public:
    explicit AboutPage(const QString &workingFolder, QWidget *parent = nullptr);
};
