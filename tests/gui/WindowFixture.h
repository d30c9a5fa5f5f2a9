#pragma once
// The real main window on a working folder of the test's own, and helpers to reach
// its widgets by objectName.
#include "ModalAnswerer.h"
#include "app/MainWindow.h"
#include "app/WidgetServices.h"
#include "data/AppState.h"
#include "data/Workspace.h"
#include "pages/DefaultTemplates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class PasswordStore;

struct WindowFixture {
    QTemporaryDir dir;
    ModalAnswerer answerer;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readFile(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Creates the window and loads the folder (the fixture's own unless another is
    // given) as the program does at start-up, and waits until the answerer has
    // answered every box the load showed.
    void open(PasswordStore *store = nullptr, const QString &folder = {})
    {
        window.reset();
        state = std::make_unique<AppState>(folder.isEmpty() ? dir.path() : folder, store);
        window = std::make_unique<MainWindow>(*state);
        state->LoadAll(window->services());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }

    // Every box shown has been answered.
    void settle() const { QTRY_VERIFY(!services().questionPending()); }
    WidgetServices &services() const { return static_cast<WidgetServices &>(window->services()); }

    void close()
    {
        window.reset();
        state.reset();
    }

    // A quiet folder: every data file present, so loading shows no message, and the
    // default templates, so a run asks nothing about them.
    void writeRestingFolder() const
    {
        for (const char *name : {"roster.txt", "settings.dat", "invalidchrs.dat", "times.dat"})
            writeFile(QLatin1String(name), {});
        writeFile(QStringLiteral("stats.dat"), "N/A\r\nN/A\r\nN/A\r\nN/A\r\nN/A\r\n");
        QVERIFY(restoreDefaultTemplates(Workspace(dir.path()), defaultTemplateNames()).isEmpty());
    }

    template <typename W>
    W *find(const char *name) const
    {
        W *w = window->findChild<W *>(QLatin1String(name));
        if (!w)
            qWarning("no widget %s", name);
        return w;
    }
};
