#pragma once
// The Settings tab: "Upload Settings", "Page Settings", "Pages to Upload" and "Save".
#include <QWidget>

class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    QLineEdit *server, *username, *password, *directory, *ptColor;
    QCheckBox *directoryCheck, *rank123, *changedOnly, *directNames;
    QComboBox *ptMax, *penalty, *tableAlign;
    QCheckBox *tavro, *tavro2, *stage, *diff, *leaders, *roster, *points, *pic, *history;
    QPushButton *save, *testConnection;
    QPushButton *unattended; // "Unattended Runs...": the password and the nightly run without a person
    QLabel *unsaved;         // "Unsaved changes" beside Save while the controls differ from settings.dat

    void showUnsaved(bool unsaved);
};
