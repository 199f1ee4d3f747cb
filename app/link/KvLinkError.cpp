#include "KvLinkError.h"

#include <array>

namespace {

// What the installer reads for each kind of failure: what went wrong, and what to check.
struct TKindText {
    TKvLinkErrorKind kind;
    const char* summary;
    const char* check;
};

const std::array<TKindText, 6> KindTexts = {{
    {TKvLinkErrorKind::CannotOpen, "порт или устройство не открывается",
     "Проверьте, что устройство подключено и порт не занят другой программой"},
    {TKvLinkErrorKind::NoAnswer, "считыватель не отвечает",
     "Проверьте адрес на линии RS-485, питание и подключение считывателя"},
    {TKvLinkErrorKind::BadAnswer, "ответ считывателя искажён или неполон",
     "Проверьте кабель и помехи на линии"},
    {TKvLinkErrorKind::Refused, "считыватель отклонил запрос", "Проверьте PIN-код настроек считывателя"},
    {TKvLinkErrorKind::PortFailed, "порт отказал во время обмена",
     "Проверьте, что адаптер или считыватель не отключён"},
    {TKvLinkErrorKind::Terminal, "терминал не выполнил команду",
     "Проверьте IP-адрес и пароль доступа терминала"},
}};

// No exchange failed, but an answer did not fit.
constexpr TKindText UnfitAnswer = {TKvLinkErrorKind::None, "ответ считывателя не подходит",
                                   "Проверьте модель и прошивку считывателя"};

const TKindText& TextsOf(TKvLinkErrorKind kind) {
    for (const TKindText& row : KindTexts)
        if (row.kind == kind)
            return row;
    return UnfitAnswer;
}

} // namespace

QString KvLinkFailureReason(const TKvLinkError& error, const QString& subject) {
    if (error.Kind != TKvLinkErrorKind::None)
        return error.Text;
    return QStringLiteral("%1 gave an answer that cannot be used").arg(subject);
}

QString KvLinkFailureSummary(TKvLinkErrorKind kind) {
    return QString::fromUtf8(TextsOf(kind).summary);
}

QString KvLinkFailureCheck(TKvLinkErrorKind kind) {
    return QString::fromUtf8(TextsOf(kind).check);
}
