#include "KvLinkError.h"

QString KvLinkFailureReason(const TKvLinkError& error, const QString& subject) {
    if (error.Kind != TKvLinkErrorKind::None)
        return error.Text;
    return QStringLiteral("%1 gave an answer that cannot be used").arg(subject);
}

QString KvLinkFailureSummary(TKvLinkErrorKind kind) {
    switch (kind) {
    case TKvLinkErrorKind::CannotOpen:
        return QStringLiteral("порт или устройство не открывается");
    case TKvLinkErrorKind::NoAnswer:
        return QStringLiteral("считыватель не отвечает");
    case TKvLinkErrorKind::BadAnswer:
        return QStringLiteral("ответ считывателя искажён или неполон");
    case TKvLinkErrorKind::Refused:
        return QStringLiteral("считыватель отклонил запрос");
    case TKvLinkErrorKind::PortFailed:
        return QStringLiteral("порт отказал во время обмена");
    case TKvLinkErrorKind::Terminal:
        return QStringLiteral("терминал не выполнил команду");
    case TKvLinkErrorKind::None:
        break;
    }
    return QStringLiteral("ответ считывателя не подходит");
}

QString KvLinkFailureCheck(TKvLinkErrorKind kind) {
    switch (kind) {
    case TKvLinkErrorKind::CannotOpen:
        return QStringLiteral("Проверьте, что устройство подключено и порт не занят другой программой");
    case TKvLinkErrorKind::NoAnswer:
        return QStringLiteral("Проверьте адрес на линии RS-485, питание и подключение считывателя");
    case TKvLinkErrorKind::BadAnswer:
        return QStringLiteral("Проверьте кабель и помехи на линии");
    case TKvLinkErrorKind::Refused:
        return QStringLiteral("Проверьте PIN-код настроек считывателя");
    case TKvLinkErrorKind::PortFailed:
        return QStringLiteral("Проверьте, что адаптер или считыватель не отключён");
    case TKvLinkErrorKind::Terminal:
        return QStringLiteral("Проверьте IP-адрес и пароль доступа терминала");
    case TKvLinkErrorKind::None:
        break;
    }
    return QStringLiteral("Проверьте модель и прошивку считывателя");
}
