#pragma once
// Connects a stage of the run to window services the way the run does: its progress
// and bar steps shown, its questions asked and the answers handed back to it.
#include "net/FtpClient.h"
#include "pages/HistoryPages.h"
#include "pages/PageBuilder.h"
#include "run/RunQuestions.h"
#include "run/WindowServices.h"

#include <QObject>

template <class Stage>
void routeQuestions(Stage &stage, WindowServices &ui)
{
    QObject::connect(&stage, &Stage::question, &stage, [&ui, &stage](const WindowServices::Question &q) {
        ui.ask(q, &stage, [&stage](WindowServices::Answer a) { stage.answer(a); });
    });
}

// An FTP client's requests, asked as the run asks them.
inline void routeQuestions(FtpClient &client, WindowServices &ui)
{
    QObject::connect(&client, &FtpClient::trustAsked, &client, [&ui, &client](const TrustRequest &request) {
        ui.ask(TrustQuestion(request), &client,
               [&client](WindowServices::Answer a) { client.decide(a == WindowServices::Answer::Yes); });
    });
}

template <class Stage>
void routeStage(Stage &stage, WindowServices &ui, WindowServices::Bar bar)
{
    QObject::connect(&stage, &Stage::progress, &stage, [&ui](const WindowServices::Progress &p) { ui.progress(p); });
    QObject::connect(&stage, &Stage::advanced, &stage, [&ui, bar] { ui.advanceBar(bar); });
    routeQuestions(stage, ui);
}

// The answer the services give at once (the scripted double does).
inline WindowServices::Answer answerNow(WindowServices &ui, const WindowServices::Question &q)
{
    WindowServices::Answer answer = WindowServices::Answer::Abort;
    ui.ask(q, nullptr, [&answer](WindowServices::Answer a) { answer = a; });
    return answer;
}

enum class BuildResult { Completed, Aborted };

// Pages built at one go through the run's PageBuild, shown and asked on window
// services as the run does it: Retry builds the page again, Ignore goes on with the
// next, any other answer aborts.
inline BuildResult buildPages(const RunData &run, const Workspace &ws, std::vector<PageSpec> pages, WindowServices &ui)
{
    PageBuild build(run, ws, std::move(pages));
    while (!build.atEnd()) {
        const bool counts = build.current()->countsOnBar;
        ui.progress(build.progress());
        for (;;) {
            const auto question = build.build();
            if (!question)
                break;
            const WindowServices::Answer a = answerNow(ui, PageErrorQuestion(*question));
            if (a == WindowServices::Answer::Retry)
                continue;
            if (a != WindowServices::Answer::Ignore)
                return BuildResult::Aborted;
            build.skip();
            break;
        }
        if (counts)
            ui.advanceBar(WindowServices::Bar::Create);
    }
    return BuildResult::Completed;
}

// The run's page stage for a run whose scoring has finished: the record history
// worked out, then every page of RunPages().
inline BuildResult buildSite(RunData &run, const Workspace &ws, WindowServices &ui)
{
    if (const QString problem = PrepareRecordHistory(run, ws); !problem.isEmpty())
        ui.tell({WindowServices::Topic::RunProblems, problem, QStringLiteral("Error"), WindowServices::Icon::Error,
                 WindowServices::Buttons::Ok});
    return buildPages(run, ws, RunPages(ws), ui);
}
