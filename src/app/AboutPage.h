#pragma once
// The About tab: the logo, the program's name and version, who made it and how to
// reach them.
#include <QWidget>

class AboutPage : public QWidget
{
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr);
};
