#include "KvServiceControl.h"

#include <array>

namespace {

constexpr std::array<const char*, 8> StateTexts = {
    "Не установлен", "Остановлен",           "Стартует",      "Завершается",
    "Запущен",       "Ожидание продолжения", "Ожадине паузы", "Пауза",
};

} // namespace

bool ServiceCountsAsRunning(TServiceState state) {
    return state != TServiceState::NotInstalled && state != TServiceState::Stopped;
}

QString ServiceStateText(TServiceState state) {
    const auto index = static_cast<int>(state);
    if (index < 0 || index >= static_cast<int>(StateTexts.size()))
        return {};
    return QString::fromUtf8(StateTexts[static_cast<std::size_t>(index)]);
}
