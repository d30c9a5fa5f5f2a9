#pragma once
// Which addresses a page fetched from the Internet must never lead to: every address
// the special-purpose registries of IPv4 and IPv6 call not globally reachable (the
// keeper's own machine and network, shared and benchmarking space, documentation,
// reserved and multicast blocks, IPv6 outside the global unicast space), and an address
// that cannot be read. The few blocks the registries call globally reachable (anycast
// services inside 192.0.0.0/24 and 2001::/23) count as public. An IPv6 address that
// carries an IPv4 one (::ffff:a.b.c.d, the translation prefix 64:ff9b::/96, 6to4's
// 2002::/16) is judged by that IPv4 address, since that is where it leads.
#include <QHostAddress>

bool isLocalAddress(const QHostAddress &address);
