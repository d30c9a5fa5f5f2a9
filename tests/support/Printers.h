#pragma once
// How GoogleTest shows Qt's texts in failure messages and parameter values: as quoted
// text with line ends and other control bytes escaped, never as a dump of bytes.
// Every test translation unit sees these (the test build includes this header first),
// so all of them print a type the same way.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <ostream>
#include <string>

namespace test_printers {
inline void printEscaped(const char *data, std::size_t size, std::ostream *os)
{
    static const char hex[] = "0123456789abcdef";
    *os << '"';
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        switch (c) {
            case '\r': *os << "\\r"; break;
            case '\n': *os << "\\n"; break;
            case '\t': *os << "\\t"; break;
            case '"': *os << "\\\""; break;
            case '\\': *os << "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    *os << "\\x" << hex[c >> 4] << hex[c & 15];
                else
                    *os << static_cast<char>(c); // bytes from 0x80 pass as they are (UTF-8 text)
        }
    }
    *os << '"';
}

// A readable, stable test name made of letters, digits and underscores.
inline std::string nameOf(const std::string &text)
{
    std::string name;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? std::string("empty") : name;
}
} // namespace test_printers

QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    test_printers::printEscaped(bytes.constData(), std::size_t(bytes.size()), os);
}

inline void PrintTo(const QString &text, std::ostream *os)
{
    const QByteArray utf8 = text.toUtf8();
    test_printers::printEscaped(utf8.constData(), std::size_t(utf8.size()), os);
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(list[i], os);
    }
    *os << '}';
}
QT_END_NAMESPACE

// The name generator for parameterised tests: each case named by its index and a text
// of its own, e.g. INSTANTIATE_TEST_SUITE_P(..., NamedByText([](const Case &c) { return c.name; })).
template <typename F>
auto NamedByText(F text)
{
    return [text](const auto &info) {
        return std::to_string(info.index) + "_" + test_printers::nameOf(std::string(text(info.param)));
    };
}
