#pragma once
// Connects a stage of the run to window services the way the run does: its progress
// and bar steps shown, its questions asked and the answers handed back to it.
#include "data/WindowServices.h"
#include "pages/PageBuilder.h"

#include <QObject>

template <class Stage>
void routeQuestions(Stage &stage, WindowServices &ui)
{
    QObject::connect(&stage, &Stage::question, &stage, [&ui, &stage](const WindowServices::Question &q) {
        ui.ask(q, &stage, [&stage](WindowServices::Answer a) { stage.answer(a); });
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

// A whole page build shown and asked on window services, as the run does it.
inline BuildHooks buildHooks(WindowServices &ui)
{
    BuildHooks hooks;
    hooks.progress = [&ui](const WindowServices::Progress &p) { ui.progress(p); };
    hooks.pageDone = [&ui](const PageSpec &page) {
        if (page.countsOnBar)
            ui.advanceBar(WindowServices::Bar::Create);
    };
    hooks.decide = [&ui](const WindowServices::Question &q) { return answerNow(ui, q); };
    return hooks;
}
