#pragma once
// What a run is about and how the operator answers, as plain data: any part may report
// progress; how a question looks (its icon and buttons) is the run's business, in
// run/WindowServices.h.
#include <QString>

struct Operator {
    enum class Answer { Ok, Yes, No, Abort, Retry, Ignore, IgnoreAll };
    enum class Bar { Download, FindTimes, Create, Upload };

    // What a question is about. A front end without a person decides by this, never by
    // a box's title, text or icon.
    enum class Topic {
        Notice,           // something to read (Ok), nothing depends on the answer
        RunRefused,       // the run cannot start or go on: no members, no point choices, a file
        RunProblems,      // single files that failed during a run; the run goes on (Ok)
        DownloadError,    // a page that could not be fetched or written (Abort, Retry, Ignore)
        PageError,        // a page that could not be built (Abort, Retry, Ignore)
        UploadError,      // an FTP command or the statistics (Abort, Retry, Ignore)
        WorldRecords,     // the records of the run: Yes goes on, No ends the run
        Certificate,      // trust a server certificate the system does not trust? (Yes, No)
        HostKey,          // accept an SSH host key that known_hosts does not hold? (Yes, No)
        MissingTemplates, // restore the default templates a run lacks? (Yes, No)
        Finished,         // the run's last word (Ok)
        Delete,           // delete a member and everything saved for it? (Yes, No)
        StartUp,          // the load found files missing or faulty (Ok)
        Password,         // the password store failed or cannot be reached (Ok)
    };

    // Where a run stands, for the status line and for front ends that show or log
    // progress by stage. item counts from 0 (-1: the stage as a whole).
    enum class Stage { Idle, Download, FindTimes, Scoring, Pages, Upload, Finish };
    struct Progress {
        Stage stage = Stage::Idle;
        QString status; // the status line's text
        int item = -1;
        int count = 0;
    };
};
