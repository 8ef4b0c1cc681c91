#pragma once

#include "download/DownloadCheck.h"

namespace vrx {

// A body of 0 or 1 byte is an empty answer, never a file worth installing.
class MinimumSizeCheck : public DownloadCheck {
public:
    static constexpr qint64 SmallestFile = 2;

    Status Verdict(qint64 bodySize) override {
        if (bodySize >= SmallestFile) {
            return {};
        }
        return Failure{QStringLiteral("Error: Load stream size error")};
    }
};

} // namespace vrx
