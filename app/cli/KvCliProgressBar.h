// The firmware loader's progress as a bar on a terminal: (0, N) starts, (k, -1) moves, (0, 0) clears.
#pragma once

#include <QTextStream>

#include <cstdint>

class TKvCliProgressBar {
public:
    explicit TKvCliProgressBar(QTextStream& out) : FOut(out) {}
    void Update(std::int64_t cnt, std::int64_t total);

private:
    void Draw();

    QTextStream& FOut;
    std::int64_t FTotal = 0;
    std::int64_t FPos = 0;
    bool FShown = false;
};
