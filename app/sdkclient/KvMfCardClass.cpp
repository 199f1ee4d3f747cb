#include "KvMfCardClass.h"

#include <QString>

namespace {

enum class TPlusModel { Unknown, S, X, SE };

// Groups of two hexadecimal digits compared with ATS bytes 5 to 11; "xx" matches any byte.
struct TAtsTemplate {
    const char* groups;
    TPlusModel model;
};

constexpr TAtsTemplate AtsTemplates[] = {
    {"C105xxxx0035C7", TPlusModel::S},  {"C105xxxx01BCD6", TPlusModel::X},
    {"C105xxxx0071C1", TPlusModel::SE}, {"C105xxxx0077C1", TPlusModel::SE},
    {"C105xxxx00F6D1", TPlusModel::SE}, {"C105xxxx10F6D1", TPlusModel::SE},
};

constexpr int AtsFirst = 5;
constexpr int AtsGroups = 7;

bool Matches(const TcardData& card, const char* groups) {
    for (int i = 0; i < AtsGroups; ++i) {
        const QString group = QString::fromLatin1(groups + 2 * i, 2);
        if (group == QLatin1String("xx"))
            continue;
        if (group != QStringLiteral("%1").arg(card.AtsBuf[AtsFirst + i], 2, 16, QLatin1Char('0')).toUpper())
            return false;
    }
    return true;
}

TPlusModel PlusModel(const TcardData& card) {
    for (const auto& t : AtsTemplates)
        if (Matches(card, t.groups))
            return t.model;
    return TPlusModel::Unknown;
}

bool FourK(const TcardData& card) {
    const auto first = static_cast<std::uint8_t>(card.Atqa & 0xFF);
    return first == 0x02 || first == 0x42;
}

bool HasAts(const TcardData& card, int above) {
    return card.AtsSize != -1 && card.AtsSize > above;
}

void Set(TcardData& card, TMfCardType type, TMfSecLevelType level) {
    card.CardType = type;
    card.SecLevel = level;
}

// A Plus card whose SAK is 0x20: level 0 or level 3, told apart by the SL3 test.
void ClassifyPlusIso(TcardData& card, bool sl3Test) {
    const bool fourK = FourK(card);
    switch (PlusModel(card)) {
    case TPlusModel::S:
        card.CardType = sl3Test ? (fourK ? CT_Plus_S_4K_sl3 : CT_Plus_S_2K_sl3)
                                : (fourK ? CT_Plus_S_4K_sl0 : CT_Plus_S_2K_sl0);
        break;
    case TPlusModel::X:
        card.CardType = sl3Test ? (fourK ? CT_Plus_X_4K_sl3 : CT_Plus_X_2K_sl3)
                                : (fourK ? CT_Plus_X_4K_sl0 : CT_Plus_X_2K_sl0);
        break;
    case TPlusModel::SE:
        card.CardType = sl3Test ? CT_Plus_SE_1K_sl3 : CT_Plus_SE_1K_sl0;
        break;
    case TPlusModel::Unknown:
        card.CardType = sl3Test ? CT_Plus_Unc_Unc_sl3 : CT_Plus_Unc_Unc_sl0;
        break;
    }
    card.SecLevel = sl3Test ? LT_Sl3 : LT_Sl0;
}

// A card answering as MIFARE Classic: a real Classic, or a Plus card at level 1 when it
// also answers RATS.
void ClassifyClassic(TcardData& card, std::uint8_t sak) {
    const bool big = sak & 0x10;
    if (sak & 0x01)
        return Set(card, big ? CT_Classic_2K : CT_Classic_mini, LT_Classic);
    if (sak & 0x20)
        return Set(card, big ? CT_Classic_4K_SmartMX : CT_Classic_1K_SmartMX, LT_Classic);
    if (!HasAts(card, 6))
        return Set(card, big ? CT_Classic_4K : CT_Classic_1K, LT_Classic);
    switch (PlusModel(card)) {
    case TPlusModel::S:
        return Set(card, big ? CT_Plus_S_4K_sl1 : CT_Plus_S_2K_sl1, LT_Sl1);
    case TPlusModel::X:
        return Set(card, big ? CT_Plus_X_4K_sl1 : CT_Plus_X_2K_sl1, LT_Sl1);
    case TPlusModel::SE:
        return Set(card, big ? CT_Plus_Unc_Unc_sl1 : CT_Plus_SE_1K_sl1, LT_Sl1);
    case TPlusModel::Unknown:
        return Set(card, CT_Plus_Unc_Unc_sl1, LT_Sl1);
    }
}

} // namespace

void ClassifyMfCard(TcardData& card, bool sl3Test) {
    const auto sak = static_cast<std::uint8_t>(card.Sak & 0xFF);
    if (sak & 0x02)
        return Set(card, CT_Unknown, LT_None);
    if (sak & 0x08)
        return ClassifyClassic(card, sak);
    if (sak & 0x10)
        return Set(card, (sak & 0x01) ? CT_Plus_X_4K_sl2 : CT_Plus_X_2K_sl2, LT_Sl2);
    if (sak & 0x01)
        return Set(card, CT_Tag, LT_None);
    if (sak & 0x20) {
        if (card.AtsSize == -1)
            return Set(card, CT_Unknown, LT_None);
        if (card.AtsSize <= 6)
            return Set(card, CT_DesFire, LT_None);
        return ClassifyPlusIso(card, sl3Test);
    }
    Set(card, CT_Ultalight, LT_None);
}

TMfSector MfSectorOf(std::uint8_t block) {
    if (block < 128)
        return {static_cast<std::uint8_t>(block / 4), static_cast<std::uint8_t>(block - block % 4 + 3)};
    return {static_cast<std::uint8_t>(32 + (block - 128) / 16),
            static_cast<std::uint8_t>(block - block % 16 + 15)};
}
