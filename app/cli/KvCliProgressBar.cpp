#include "KvCliProgressBar.h"

#include <QString>

#include <algorithm>

void TKvCliProgressBar::Update(std::int64_t cnt, std::int64_t total) {
    if (cnt == 0 && total == 0) {
        if (FShown)
            FOut << '\n';
        FOut.flush();
        FShown = false;
        FTotal = FPos = 0;
        return;
    }
    if (total >= 0)
        FTotal = total;
    if (cnt >= 0)
        FPos = cnt;
    Draw();
}

void TKvCliProgressBar::Draw() {
    constexpr int Width = 40;
    const std::int64_t pos = std::clamp<std::int64_t>(FPos, 0, FTotal);
    const int filled = FTotal > 0 ? static_cast<int>(pos * Width / FTotal) : 0;
    const int percent = FTotal > 0 ? static_cast<int>(pos * 100 / FTotal) : 0;
    FOut << "\r[" << QString(filled, QLatin1Char('#')) << QString(Width - filled, QLatin1Char('.')) << "] "
         << percent << "% " << pos << '/' << FTotal << " bytes";
    FOut.flush();
    FShown = true;
}
