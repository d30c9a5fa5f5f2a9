#include "net/LocalAddress.h"

#include <QPair>

#include <vector>

namespace {

struct Block {
    QPair<QHostAddress, int> subnet;
    bool local;
};

Block block(const char *subnet, bool local)
{
    return {QHostAddress::parseSubnet(QString::fromLatin1(subnet)), local};
}

// The first block that holds the address decides, so a globally reachable block comes
// before the larger one around it.
bool decide(const QHostAddress &address, const std::vector<Block> &blocks, bool otherwise)
{
    for (const Block &b : blocks)
        if (address.isInSubnet(b.subnet))
            return b.local;
    return otherwise;
}

bool isLocalV4(quint32 v4)
{
    static const std::vector<Block> Blocks = {
        block("192.0.0.9/32", false),  // port control anycast
        block("192.0.0.10/32", false), // relay anycast
        block("0.0.0.0/8", true),      block("10.0.0.0/8", true),     block("100.64.0.0/10", true),
        block("127.0.0.0/8", true),    block("169.254.0.0/16", true), block("172.16.0.0/12", true),
        block("192.0.0.0/24", true),   block("192.0.2.0/24", true),   block("192.88.99.0/24", true),
        block("192.168.0.0/16", true), block("198.18.0.0/15", true),  block("198.51.100.0/24", true),
        block("203.0.113.0/24", true), block("224.0.0.0/4", true),    block("240.0.0.0/4", true),
    };
    return decide(QHostAddress(v4), Blocks, false);
}

quint32 v4At(const Q_IPV6ADDR &a, int at)
{
    return quint32(a[at]) << 24 | quint32(a[at + 1]) << 16 | quint32(a[at + 2]) << 8 | quint32(a[at + 3]);
}

} // namespace

bool isLocalAddress(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped); // also unwraps ::ffff:a.b.c.d
    if (mapped)
        return isLocalV4(v4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return true; // not an address at all
    const Q_IPV6ADDR a = address.toIPv6Address();
    static const QPair<QHostAddress, int> Translated = QHostAddress::parseSubnet(QStringLiteral("64:ff9b::/96"));
    static const QPair<QHostAddress, int> SixToFour = QHostAddress::parseSubnet(QStringLiteral("2002::/16"));
    if (address.isInSubnet(Translated))
        return isLocalV4(v4At(a, 12));
    if (address.isInSubnet(SixToFour))
        return isLocalV4(v4At(a, 2));
    static const std::vector<Block> Blocks = {
        block("2001:1::1/128", false), // anycast services
        block("2001:1::2/128", false),   block("2001:1::3/128", false), block("2001:3::/32", false),
        block("2001:4:112::/48", false), block("2001:20::/28", false),  block("2001:30::/28", false),
        block("2001::/23", true), // protocol assignments: Teredo, benchmarking, ORCHID
        block("2001:db8::/32", true),    block("3fff::/20", true),      block("5f00::/16", true),
        block("2000::/3", false), // the global unicast space
    };
    // Everything else (loopback, unspecified, link- and site-local, unique local,
    // discard, multicast, the IPv4-compatible form) never leaves the keeper's network.
    return decide(address, Blocks, true);
}
