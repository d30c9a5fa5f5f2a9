#include "files/AliasNames.h"

#include <cstring>

bool IsUnsafeAlias(const Text &alias)
{
    for (char c : alias)
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
            case '\0': return true;
            default: break;
        }
    return false;
}

bool IsReservedAlias(const Text &alias)
{
    // The files UpdateRun writes beside the pages: EndOfRoster.html and tempfile.html.
    return alias == "EndOfRoster" || alias == "tempfile";
}

Text unlistedSafeName(const Text &alias)
{
    // An unsafe alias that the file does not list (a roster edited by hand) must still
    // never name a path outside download/: its unsafe characters become "_". A
    // reserved one must not name the run's own file.
    if (IsReservedAlias(alias))
        return alias + '_';
    if (!IsUnsafeAlias(alias))
        return alias;
    Text name = alias;
    for (char &c : name) {
        if (c == '\0' || std::strchr("\\/:*?\"<>|", c))
            c = '_';
    }
    return name;
}
