#pragma once
// The files of fixed groups of lines (times.dat 5, invalidchrs.dat 3): walking the
// groups, and the rules for a hand-edited file that ends inside one.
#include "files/LineFile.h"

#include <array>

// Calls f(lines, count) for each group of K lines in file order; the last group may
// be cut short (count < K).
template <int K, typename F>
void forEachGroup(QByteArrayView data, F &&f)
{
    LineCursor cursor(data);
    while (!cursor.atEnd()) {
        std::array<QByteArrayView, K> lines{};
        int count = 0;
        while (count < K && !cursor.atEnd())
            lines[count++] = cursor.next();
        f(lines, count);
    }
}

// A group cut short is kept when it lacks only its separator (it holds all of its
// data) and dropped otherwise; kept groups are always written whole.
template <int K>
constexpr bool keptGroup(int count)
{
    return count >= K - 1;
}

// Whether a new group can be appended: the file holds whole groups only and ends with
// CR LF, so an appended group starts a group of its own (after a lone CR, a first
// line starting with LF would lose that LF to the line end).
template <int K>
bool appendableGroups(QByteArrayView data)
{
    return data.isEmpty() || (data.endsWith("\r\n") && countLines(data) % K == 0);
}
