#include "net/HostAddress.h"

namespace vrx {

namespace {

std::optional<int> ParsePort(const QString &text) {
    if (text.isEmpty() || text.size() > 5) {
        return std::nullopt;
    }
    int port = 0;
    for (const QChar digit : text) {
        if (digit < u'0' || digit > u'9') {
            return std::nullopt;
        }
        port = port * 10 + (digit.unicode() - u'0');
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

} // namespace

std::optional<HostAddress> ParseHostAddress(const QString &setting, int defaultPort) {
    const QString &text = setting;
    HostAddress address;
    address.Port = defaultPort;

    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        address.Host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) {
                return std::nullopt;
            }
            const std::optional<int> port = ParsePort(rest.mid(1));
            if (!port) {
                return std::nullopt;
            }
            address.Port = *port;
        }
    } else if (text.count(u':') == 1) {
        const qsizetype colon = text.indexOf(u':');
        address.Host = text.left(colon);
        const std::optional<int> port = ParsePort(text.mid(colon + 1));
        if (!port) {
            return std::nullopt;
        }
        address.Port = *port;
    } else if (!text.contains(u':')) {
        address.Host = text;
    } else {
        // An IPv6 literal without brackets: its colons leave no room for a port, and
        // "http://" + setting would not be an address either.
        return std::nullopt;
    }

    if (address.Host.isEmpty()) {
        return std::nullopt;
    }
    return address;
}

} // namespace vrx
