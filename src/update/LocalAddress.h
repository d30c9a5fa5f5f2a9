#pragma once
// Which addresses belong to the keeper's own machine or network: loopback, link-local,
// private (10/8, 172.16/12, 192.168/16, fc00::/7) and the unspecified address, which
// reaches the machine itself. An IPv4 address written as IPv6 (::ffff:a.b.c.d) counts
// as the IPv4 address.
#include <QHostAddress>

bool isLocalAddress(const QHostAddress &address);
