#pragma once

#include <QString>

#include <optional>

namespace vrx {

// An update host setting taken apart: the name or address to connect to and the port.
struct HostAddress {
    QString Host; // without the brackets of an IPv6 literal
    int Port = 80;
};

// Reads "name", "name:port", "1.2.3.4:port", "[v6]" or "[v6]:port"; without a port,
// defaultPort applies. Gives nothing for an empty host, an IPv6 literal without brackets or
// a port that is not a number from 1 to 65535. Blanks are not trimmed: what is probed is
// what the addresses are built from.
std::optional<HostAddress> ParseHostAddress(const QString &setting, int defaultPort = 80);

} // namespace vrx
