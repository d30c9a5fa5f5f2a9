/*
 * Makes up members with level times from a seed, and renders one member's times as an HTML page.
 * sampleMembers() takes its random numbers from one generator in a fixed order, by member,
 * difficulty and level, so a draw that is added, dropped or moved changes the times that follow
 * it. Times are in seconds, and -1 marks a level not played.
 */
#include "cli/SampleSite.h"

#include "model/TimeText.h"

#include <array>

namespace {
// Small reproducible generator, so the same seed gives the same demo everywhere.
struct Lcg {
    std::uint32_t state;
    std::uint32_t next()
    {
        // The unsigned product wraps at 32 bits, which serves as the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat in short cycles, so they are dropped.
        return state >> 8;
    }
    // Both ends are included: range(0, 6) takes the remainder by 7. hi must not be below lo, as hi
    // = lo - 1 would divide by zero.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }
};

// Rough par times per level in seconds on Agent; harder difficulties take longer.
constexpr std::array<int, LevelCount> ParSeconds = {55,  95,  120, 80, 70,  150, 180, 110, 130, 140, 160,
                                                    100, 210, 190, 25, 230, 170, 200, 160, 60,  8};

// Paired by index with RealNames, so a change of order or length must be made in both.
constexpr std::array<const char *, 24> Aliases = {
    "Vexa",  "Marlow", "Kite", "juno",    "Sable", "Orrin", "Pike",   "Wren", "Tamsin", "Corvid", "Ash/Ember", "Lumen",
    "Quill", "Rook",   "Nyx",  "Bramble", "Fenn",  "Ivo",   "Zephyr", "Moth", "Cinder", "Halden", "Tarn",      "Vale"};
constexpr std::array<const char *, 24> RealNames = {
    "Vera Axelsen", "Mark Lowe",  "Kit Everard", "June Okafor", "Sabine Lund",     "Orrin Price",
    "Paula Ike",    "Wren Adair", "Tamsin Hale", "Corin Vidal", "Ashley Emberton", "Lu Menard",
    "Quinn Ilves",  "Roo Kaplan", "Nyla Xu",     "Bram Ellis",  "Fenna Noor",      "Ivo Rask",
    "Zeph Ruiz",    "Mo Thorne",  "Cindy Ermak", "Hal Denby",   "Tara Ness",       "Val Eriksen"};
constexpr std::array<const char *, 8> Colors = {"#7fd1ff", "orange", "#b0ff7f", "violet",
                                                "#ffd27f", "cyan",   "#ff8f8f", "white"};
} // namespace

Text sampleTimesPage(const Text &alias, const PerLevel<std::int16_t> &times)
{
    Text page;
    page += "<html><head><title>" + alias + " - personal times</title></head>\r\n<body>\r\n";
    page += "<h1>" + alias + "</h1>\r\n<table border=1>\r\n";
    page += "<tr><th>Level</th><th>Agent</th><th>Special Agent</th><th>Perfect Agent</th></tr>\r\n";
    for (int level = 0; level < LevelCount; ++level) {
        page += "<tr><td>";
        page += LevelShortNames[level].data();
        page += "</td>";
        for (int d = 0; d < DifficultyCount; ++d) {
            const int t = times[d][level];
            page += "<td>" + (t < 0 ? Text("N/A") : minuteForm(t)) + "</td>";
        }
        page += "</tr>\r\n";
    }
    page += "</table>\r\n</body></html>";
    return page;
}

MemberTable sampleMembers(int count, const Text &baseUrl, std::uint32_t seed)
{
    Lcg rng{seed};
    MemberTable table;
    table.reserve(count);
    for (int i = 0; i < count; ++i) {
        MemberRecord m;
        // The names repeat from the 25th member on, then with a number: i = 24 gives 24 / 24 + 1 =
        // 2, hence "Vexa2".
        const Text suffix = i < int(Aliases.size()) ? Text() : Text::number(i / int(Aliases.size()) + 1);
        m.Alias = Text(Aliases[i % Aliases.size()]) + suffix;
        m.RealName = RealNames[i % RealNames.size()];
        // The first letter and the one after the first space: "Mark Lowe" gives "ML".
        m.Initials = m.RealName.left(1) + m.RealName.mid(m.RealName.indexOf(' ') + 1, 1);
        m.Color = Colors[i % Colors.size()];
        m.Page = baseUrl + "member" + Text::number(i + 1) + ".html";
        m.Email = i % 5 == 3 ? Text() : m.Alias.toLower().replace('/', '.') + suffix + "@example.org";
        m.Status = "A";
        const int skill = rng.range(0, 40); // percent slower than par
        for (int d = 0; d < DifficultyCount; ++d) {
            for (int level = 0; level < LevelCount; ++level) {
                // Each difficulty above the first adds 35 percent: a par of 55 becomes 55, 74 and
                // 93, rounded down. With skill 20 and a draw of 10, the 74 then becomes 74 + 74 *
                // 30 / 100 = 96.
                const int par = ParSeconds[level] * (100 + 35 * d) / 100;
                int t = par + par * (skill + rng.range(0, 25)) / 100;
                // Replaces the time after the draw above has been made, so the last level uses one
                // random number more than the others.
                if (level == LevelCount - 1)
                    t = ParSeconds[level] + rng.range(0, 6); // The Duel is short
                // A few levels not played yet, more of them on the hardest difficulty.
                if (rng.range(0, 99) < 2 + 4 * d)
                    t = -1;
                m.Times[d][level] = static_cast<std::int16_t>(t);
            }
        }
        table.push_back(m);
    }
    return table;
}
