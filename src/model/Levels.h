/*
 * Gives names to level and difficulty numbers through constant tables. The two level tables run in
 * parallel, so one index must mean the same level in both: index 14 is "CI" in the short list and
 * "Carrington Institute - Defense" in the full one. An entry inserted, removed or moved in one
 * table has to be changed the same way in the other, or the names no longer match.
 */
#pragma once
// The game's 21 levels and 3 difficulties, addressed by index everywhere.
#include <array>
#include <string_view>

// Sizes both level tables; valid indexes are 0 to 20. A table with more names than this does not
// compile, but one with fewer does, and its last entries are empty strings.
inline constexpr int LevelCount = 21;
inline constexpr int DifficultyCount = 3;

// Short names: the Forced Times tab's level list.
inline constexpr std::array<std::string_view, LevelCount> LevelShortNames = {
    "Defection",    "Investigation", "Extraction", "Villa",       "Chicago",       "G5 Building",
    "Infiltration", "Rescue",        "Escape",     "Air Base",    "Air Force One", "Crash Site",
    "Pelagic II",   "Deep Sea",      "CI",         "Attack Ship", "Skedar Ruins",  "Mr. Blonde's Revenge",
    "Maian SOS",    "WAR!",          "The Duel"};

// Full names: the stage pages.
inline constexpr std::array<std::string_view, LevelCount> LevelFullNames = {"dataDyne Central - Defection",
                                                                            "dataDyne Research - Investigation",
                                                                            "dataDyne Central - Extraction",
                                                                            "Carrington Villa - Hostage One",
                                                                            "Chicago - Stealth",
                                                                            "G5 Building - Reconnaissance",
                                                                            "Area 51 - Infiltration",
                                                                            "Area 51 - Rescue",
                                                                            "Area 51 - Escape",
                                                                            "Air Base - Espionage",
                                                                            "Air Force One - Antiterrorism",
                                                                            "Crash Site - Confrontation",
                                                                            "Pelagic II - Exploration",
                                                                            "Deep Sea - Nullify Threat",
                                                                            "Carrington Institute - Defense",
                                                                            "Attack Ship - Covert Assault",
                                                                            "Skedar Ruins - Battle Shrine",
                                                                            "Mr. Blonde's Revenge",
                                                                            "Maian SOS",
                                                                            "WAR!",
                                                                            "The Duel"};

// Index 0 is Agent, 1 Special Agent and 2 Perfect Agent. Like the level names, these are views of
// string literals, which last for the whole run, so they can be passed on without a copy.
inline constexpr std::array<std::string_view, DifficultyCount> DifficultyNames = {"Agent", "Special Agent",
                                                                                  "Perfect Agent"};
