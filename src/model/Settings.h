#pragma once
// The values of the Settings tab's controls and the Update tab's two check boxes.
#include "model/Text.h"

struct Settings {
    Text Server; // empty until the operator sets one: the box shows a hint instead
    Text Username;
    Text Password; // never written to settings.dat; kept in the credential store
    Text PointColor = "yellow";
    int PtMax = -1; // list positions, -1 when nothing is chosen
    int Penalty = -1;
    int TableAlign = -1;
    int Directory = 0; // check states: 0 unchecked, 1 checked, 2 (hand-edited) grey
    Text DirectoryText;
    int Tavro = 0;
    int Tavro2 = 0;
    int Stage = 0;
    int Diff = 0;
    int Leaders = 0;
    int Roster = 0;
    int Points = 0;
    int Pic = 0;
    int KeepPages = 0;
    int ShowWRs = 0;
    int Rank123 = 0;
    // Choices kept on lines "name=state" after the others, which older copies ignore.
    int History = 0;     // "history and feed"
    int ChangedOnly = 1; // "Upload only changed files"; a file without the line reads as checked
    // "emptypassword=1", set by hand: the server really takes an empty password, so an
    // unattended run without one may log in all the same.
    int EmptyPassword = 0;
    int DirectNames = 0; // "No renaming (risky)": pages go under their final names at once

    bool operator==(const Settings &) const = default;
};

// The entries of the three lists, in position order.
inline const char *const PointMaxEntries[] = {"300", "250", "200", "175", "150", "125",
                                              "100", "75",  "50",  "25",  "15",  "10"};
inline const char *const PenaltyEntries[] = {"5 minutes",  "10 minutes", "15 minutes", "20 minutes",
                                             "30 minutes", "40 minutes", "50 minutes", "1 hour"};
inline const int PenaltySecondsByPosition[] = {300, 600, 900, 1200, 1800, 2400, 3000, 3600};
inline const char *const TableAlignEntries[] = {"Left", "Center", "Right"};
inline constexpr int PointMaxEntryCount = 12;
inline constexpr int PenaltyEntryCount = 8;
inline constexpr int TableAlignEntryCount = 3;
