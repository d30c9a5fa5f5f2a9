// trusted-certificates.txt: every line survives a read and a write, a listed server
// is found, and a pin replaces that server's lines and nothing else.
#include "FuzzCheck.h"
#include "files/LineFile.h"
#include "files/TrustedCertificates.h"

namespace {
bool printableAscii(const QByteArray &b)
{
    for (char c : b)
        if (c <= ' ' || c > '~')
            return false;
    return !b.isEmpty();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TrustedCertificates trusted(QStringLiteral("unused"));
    trusted.read(fuzzBytes(data, size));
    const QList<QByteArray> lines = trusted.lines();

    TrustedCertificates again(QStringLiteral("unused"));
    again.read(joinLines(lines));
    FUZZ_CHECK(again.lines() == lines);

    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 2 && printableAscii(fields[0]) && printableAscii(fields[1]))
            FUZZ_CHECK(trusted.fingerprintFor(QString::fromLatin1(fields[0])).has_value());
    }

    const QString server = QStringLiteral("Fuzz.Example:21");
    const QList<QByteArray> pinned = trusted.pinned(server, "ab:cd");
    FUZZ_CHECK(!pinned.isEmpty() && pinned.last() == "fuzz.example:21 AB:CD");
    TrustedCertificates after(QStringLiteral("unused"));
    after.read(joinLines(pinned));
    FUZZ_CHECK(after.fingerprintFor(server) == QByteArray("AB:CD"));
    // The other servers' lines stay, in their order.
    QList<QByteArray> kept;
    for (const QByteArray &line : lines)
        if (line.simplified().split(' ').value(0).toLower() != "fuzz.example:21"
            || line.simplified().split(' ').size() != 2)
            kept << line;
    FUZZ_CHECK(pinned.mid(0, pinned.size() - 1) == kept);
    return 0;
}
