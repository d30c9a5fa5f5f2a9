#pragma once
// What an upload does, as typed steps in the order they go: change to the directory
// the settings name, then send each chosen file of upload/ under its name on the
// server. The run builds it; the uploader hands each step to the FTP client as one job.
#include "model/Settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct UploadStep {
    enum class Kind { ChangeDirectory, Send };
    Kind kind = Kind::Send;
    QByteArray directory;  // ChangeDirectory: as the settings hold it (empty: the log-in directory)
    QByteArray file;       // Send: the file's name in upload/; empty for a change of directory
    QByteArray remoteName; // Send: its name on the server
    QString status;        // the status line while the step goes (empty: none)

    // A file counts one on the upload bar; the change of directory does not.
    bool counts() const { return kind == Kind::Send; }
    bool operator==(const UploadStep &) const = default;
};

// The steps for these settings. The record history's pages ("history and feed") go
// only where the working folder has their templates.
QList<UploadStep> UploadSteps(const Settings &settings, const QString &workingFolder = {});
// The upload bar's length for a plan: its files.
int UploadBarLength(const QList<UploadStep> &plan);
