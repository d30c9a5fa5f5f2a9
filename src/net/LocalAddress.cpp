/*
 * Tells whether an address belongs to this machine or a private network: IPv4, wrapped or not, is
 * matched against a fixed subnet list, IPv6 against Qt's address classes and the unspecified
 * address.
 */
#include "net/LocalAddress.h"

#include <QPair>

bool isLocalAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4); // also unwraps ::ffff:a.b.c.d
    if (isV4) {
        static const QPair<QHostAddress, int> LocalV4[] = {
            QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
            QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
            QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        };
        const QHostAddress plain(v4);
        for (const auto &subnet : LocalV4)
            if (plain.isInSubnet(subnet))
                return true;
        return false;
    }
    // A null address ends here as not local.
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    return address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast()
           || address == QHostAddress(QHostAddress::AnyIPv6);
}
