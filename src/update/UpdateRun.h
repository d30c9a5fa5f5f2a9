#pragma once
// One update run, from "Update!" to the finish: download, time finder, scoring,
// pages, upload and statistics. Its state is plain data (RunData); it reaches the
// operator only through WindowServices.
#include <QObject>

class AppState;
class WindowServices;

class UpdateRun : public QObject
{
    Q_OBJECT
public:
    UpdateRun(AppState &state, WindowServices &ui, QObject *parent = nullptr);
    ~UpdateRun() override;

    // The "Update!" button's action.
    void StartUpdate();
    // The Cancel button: ends a run under way as Abort does.
    void cancel();
    bool running() const;

Q_SIGNALS:
    // The run is over (finished, aborted, declined or cancelled) and the data reloaded.
    void ended();

private:
    struct Impl;
    Impl *d;
};
