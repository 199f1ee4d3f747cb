#include "Unit2.h"

#include "MaskedKeyEdit.h"
#include "WidgetNaming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int CryptoKeyDigits = 12;
constexpr int AesKeyDigits = 32;
const QString DefaultCryptoKey(CryptoKeyDigits, QLatin1Char('F'));
const QString DefaultAesKey(AesKeyDigits, QLatin1Char('F'));

constexpr int LastSector = 39;
constexpr int FirstLargeSector = 32;
constexpr int SmallSectorBlocks = 4;
constexpr int LargeSectorBlocks = 16;
constexpr int LargeSectorsStart = FirstLargeSector * SmallSectorBlocks; // block 128

constexpr int RssiMin = 30;
constexpr int RssiMax = 255;
constexpr int RssiDefault = 85;

QSpinBox* Spin(const char* name, int min, int max, int value, QWidget* parent) {
    auto* spin = Named(new QSpinBox(parent), name);
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

// A stored key of "0" or nothing stands for the card's transport key.
QString KeyOrDefault(const std::string& stored, const QString& fallback) {
    const QString key = QString::fromStdString(stored);
    return key.isEmpty() || key == QLatin1String("0") ? fallback : key.toUpper();
}

std::uint8_t Byte(const QSpinBox* spin) {
    return static_cast<std::uint8_t>(spin->value());
}

// What the controls hold now, but each field the installer did not change as it was read. A
// profile switched on or off is saved as the controls show it.
template <typename P, typename... F>
P KeepUnedited(const P& loaded, const P& shown, P now, F P::*... fields) {
    if (!now.IsUsed || !loaded.IsUsed)
        return now.IsUsed == loaded.IsUsed ? loaded : now;
    ((now.*fields = now.*fields == shown.*fields ? loaded.*fields : now.*fields), ...);
    return now;
}

} // namespace

int MfAbsoluteBlock(int sector, int block) {
    if (sector < FirstLargeSector)
        return SmallSectorBlocks * sector + block;
    return LargeSectorsStart + LargeSectorBlocks * (sector - FirstLargeSector) + block;
}

TMfBlockPlace MfSplitBlock(int absoluteBlock) {
    if (absoluteBlock < 0)
        return {};
    if (absoluteBlock < LargeSectorsStart)
        return {absoluteBlock / SmallSectorBlocks, absoluteBlock % SmallSectorBlocks};
    if (absoluteBlock < 256) {
        const int offset = absoluteBlock - LargeSectorsStart;
        return {FirstLargeSector + offset / LargeSectorBlocks, offset % LargeSectorBlocks};
    }
    return {};
}

std::pair<int, int> MfBlockRange(int sector) {
    if (sector == 0)
        return {1, SmallSectorBlocks - 1};
    if (sector < FirstLargeSector)
        return {0, SmallSectorBlocks - 1};
    return {0, LargeSectorBlocks - 1};
}

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Редактирование профилей MF"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* groups = new QGridLayout;
    groups->addWidget(BuildCardGroup(), 0, 0, Qt::AlignTop);
    groups->addWidget(BuildPayGroup(), 1, 0, Qt::AlignTop);
    groups->addWidget(BuildMobileGroup(), 0, 1, 2, 1, Qt::AlignTop);
    groups->setRowStretch(1, 1);

    SaveButton = Named(new QPushButton(QStringLiteral("Сохранить"), this), "SaveButton");
    CancelButton = Named(new QPushButton(QStringLiteral("Отмена"), this), "CancelButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    connect(SaveButton, &QPushButton::clicked, this, &TForm2::Save);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(CardSector, &QSpinBox::valueChanged, this, &TForm2::SectorChanged);
    connect(CardBlock, &QSpinBox::valueChanged, this, &TForm2::ShowAbsoluteBlock);
    connect(MobHfMode, &QCheckBox::toggled, MobRssiHf, &QWidget::setEnabled);

    SectorChanged(CardSector->value());
}

QGroupBox* TForm2::BuildCardGroup() {
    auto* group = Named(new QGroupBox(QStringLiteral("Профиль карты"), this), "CardGroup");
    auto* form = new QFormLayout(group);
    CardUsed = Named(new QCheckBox(QStringLiteral("Активировать профиль"), group), "CardUsed");
    form->addRow(CardUsed);

    const auto keyRow = [group, form](const QString& caption, TMaskedKeyEdit* edit, QCheckBox* keyB) {
        edit->setText(edit->maxLength() == CryptoKeyDigits ? DefaultCryptoKey : DefaultAesKey);
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * (edit->maxLength() + 4));
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(keyB);
        form->addRow(new QLabel(caption, group), row);
    };
    CardCryptoKey = Named(new TMaskedKeyEdit(CryptoKeyDigits, group), "CardCryptoKey");
    CardCryptoB = Named(new QCheckBox(QStringLiteral("Ключ B"), group), "CardCryptoB");
    keyRow(QStringLiteral("Ключ Crypto"), CardCryptoKey, CardCryptoB);
    CardAesKey = Named(new TMaskedKeyEdit(AesKeyDigits, group), "CardAesKey");
    CardAesB = Named(new QCheckBox(QStringLiteral("Ключ B"), group), "CardAesB");
    keyRow(QStringLiteral("Ключ AES"), CardAesKey, CardAesB);

    CardDataFormat = Named(new QComboBox(group), "CardDataFormat");
    CardDataFormat->addItems({QStringLiteral("UID (Data=UID)"), QStringLiteral("Data"),
                              QStringLiteral("Data & UID"), QStringLiteral("UID")});
    CardDataFormat->setCurrentIndex(0);
    form->addRow(QStringLiteral("Формат данных"), CardDataFormat);

    CardSector = Spin("CardSector", 0, LastSector, 0, group);
    form->addRow(QStringLiteral("Номер сектора"), CardSector);
    CardBlock = Spin("CardBlock", 1, SmallSectorBlocks - 1, 1, group);
    form->addRow(QStringLiteral("Номер блока"), CardBlock);
    CardAbsoluteBlock = Named(new QLineEdit(group), "CardAbsoluteBlock");
    CardAbsoluteBlock->setReadOnly(true);
    form->addRow(QStringLiteral("Порядковый номер блока"), CardAbsoluteBlock);
    return group;
}

QGroupBox* TForm2::BuildMobileGroup() {
    auto* group = Named(new QGroupBox(QStringLiteral("Профиль Kelvanto Access Mobile"), this), "MobGroup");
    auto* layout = new QVBoxLayout(group);
    MobUsed = Named(new QCheckBox(QStringLiteral("Активировать профиль"), group), "MobUsed");
    layout->addWidget(MobUsed);

    auto* mask = new QGroupBox(QStringLiteral("Маска типов ключей"), group);
    auto* maskLayout = new QHBoxLayout(mask);
    MobKeyGen = Named(new QCheckBox(QStringLiteral("Сгенерированный"), mask), "MobKeyGen");
    MobKeyWr = Named(new QCheckBox(QStringLiteral("Заданный"), mask), "MobKeyWr");
    MobKeyEmis = Named(new QCheckBox(QStringLiteral("Эммитированный"), mask), "MobKeyEmis");
    for (QCheckBox* box : {MobKeyGen, MobKeyWr, MobKeyEmis})
        maskLayout->addWidget(box);
    layout->addWidget(mask);

    auto* keyForm = new QFormLayout;
    MobAesKey = Named(new TMaskedKeyEdit(AesKeyDigits, group), "MobAesKey");
    MobAesKey->setText(DefaultAesKey);
    MobAesKey->setMinimumWidth(MobAesKey->fontMetrics().averageCharWidth() * (AesKeyDigits + 4));
    keyForm->addRow(QStringLiteral("Ключ AES"), MobAesKey);
    layout->addLayout(keyForm);

    auto* ble = new QGroupBox(QStringLiteral("Настройки BLE"), group);
    auto* bleForm = new QFormLayout(ble);
    MobBle = Named(new QCheckBox(QStringLiteral("Активировать BLE"), ble), "MobBle");
    bleForm->addRow(MobBle);
    MobTimeLockKey = Spin("MobTimeLockKey", 1, 10, 1, ble);
    bleForm->addRow(QStringLiteral("Блокировка, с"), MobTimeLockKey);
    MobHfMode = Named(new QCheckBox(QStringLiteral("Разрешить реж. свободные руки"), ble), "MobHfMode");
    bleForm->addRow(MobHfMode);
    MobRssi = Spin("MobRssi", RssiMin, RssiMax, RssiDefault, ble);
    bleForm->addRow(QStringLiteral("RSSI"), MobRssi);
    MobRssiHf = Spin("MobRssiHf", RssiMin, RssiMax, RssiDefault, ble);
    MobRssiHf->setEnabled(false);
    bleForm->addRow(QStringLiteral("RSSI свободные\nруки"), MobRssiHf);
    MobNotUnsecure =
        Named(new QCheckBox(QStringLiteral("Запретить нешифрованный обмен"), ble), "MobNotUnsecure");
    MobEddystone = Named(new QCheckBox(QStringLiteral("Разрешить прием  Eddystone "), ble), "MobEddystone");
    MobIBeacon = Named(new QCheckBox(QStringLiteral("Разрешить прием iBeacon"), ble), "MobIBeacon");
    for (QCheckBox* box : {MobNotUnsecure, MobEddystone, MobIBeacon})
        bleForm->addRow(box);
    layout->addWidget(ble);

    auto* qr = new QGroupBox(QStringLiteral("Настройки QR"), group);
    auto* qrForm = new QFormLayout(qr);
    MobQr = Named(new QCheckBox(QStringLiteral("Шифрованный QR"), qr), "MobQr");
    qrForm->addRow(MobQr);
    MobLiveTime = Spin("MobLiveTime", 0, 60, 0, qr);
    MobMinHour = Named(new QComboBox(qr), "MobMinHour");
    MobMinHour->setEditable(false);
    MobMinHour->addItems({QStringLiteral("Минуты"), QStringLiteral("Часы")});
    MobMinHour->setCurrentIndex(0);
    auto* liveRow = new QHBoxLayout;
    liveRow->addWidget(MobLiveTime);
    liveRow->addWidget(MobMinHour);
    qrForm->addRow(QStringLiteral("Время действия"), liveRow);
    MobPrcTime = Spin("MobPrcTime", 0, 3, 0, qr);
    qrForm->addRow(QStringLiteral("Точность, мин"), MobPrcTime);
    layout->addWidget(qr);
    return group;
}

QGroupBox* TForm2::BuildPayGroup() {
    auto* group = Named(new QGroupBox(QStringLiteral("Профиль Apple\\Google Pay"), this), "PayGroup");
    auto* layout = new QVBoxLayout(group);
    PayUsed = Named(new QCheckBox(QStringLiteral("Активировать профиль"), group), "PayUsed");
    layout->addWidget(PayUsed);
    return group;
}

void TForm2::SectorChanged(int sector) {
    const auto [first, last] = MfBlockRange(sector);
    CardBlock->setRange(first, last);
    ShowAbsoluteBlock();
}

void TForm2::ShowAbsoluteBlock() {
    CardAbsoluteBlock->setText(QString::number(MfAbsoluteBlock(CardSector->value(), CardBlock->value())));
}

void TForm2::LoadProfiles(TKvRdrSettings& rdr) {
    FRdr = &rdr;
    CardDataFormat->setCurrentIndex(0);

    const TKvCardProf card = rdr.ProfCard();
    CardUsed->setChecked(card.IsUsed);
    if (card.IsUsed) {
        CardCryptoB->setChecked(card.IsKeyCryptoB);
        CardAesB->setChecked(card.IsKeyAesB);
        CardDataFormat->setCurrentIndex(static_cast<int>(card.TransfDataType));
        const TMfBlockPlace place = MfSplitBlock(card.NumerBlock);
        // The range follows the sector before the block is set, or the block would be clamped
        // to the previous sector's range.
        CardSector->setValue(place.Sector);
        SectorChanged(place.Sector);
        CardBlock->setValue(place.Block);
        ShowAbsoluteBlock();
        CardCryptoKey->setText(KeyOrDefault(card.CryptoKeyStr, DefaultCryptoKey));
        CardAesKey->setText(KeyOrDefault(card.AesKeyStr, DefaultAesKey));
    }

    const TKvMobProf mob = rdr.ProfMob();
    MobUsed->setChecked(mob.IsUsed);
    if (mob.IsUsed) {
        MobKeyGen->setChecked(mob.EnKeyGen);
        MobKeyWr->setChecked(mob.EnKeyWr);
        MobKeyEmis->setChecked(mob.EnKeyEmis);
        MobAesKey->setText(KeyOrDefault(mob.AesKeyStr, DefaultAesKey));
        MobRssi->setValue(mob.Rssi);
        MobRssiHf->setValue(mob.RssiHf);
        MobHfMode->setChecked(mob.IsEnHfmode);
        MobNotUnsecure->setChecked(mob.NotEnUnSecur);
        MobEddystone->setChecked(mob.EnBicEd);
        MobIBeacon->setChecked(mob.EnBicIb);
        MobBle->setChecked(mob.EnBle);
        MobTimeLockKey->setValue(mob.TimeLockKey);
        MobQr->setChecked(mob.EnQr);
        MobMinHour->setCurrentIndex(mob.MinHour == 0 ? 0 : 1);
        MobLiveTime->setValue(mob.LiveTime);
        MobPrcTime->setValue(mob.PrcTime);
        MobRssiHf->setEnabled(mob.IsEnHfmode);
    }

    PayUsed->setChecked(rdr.ProfPay().IsUsed);
    FLoadedCard = card;
    FShownCard = CardFromControls();
    FLoadedMob = mob;
    FShownMob = MobFromControls();
}

int TForm2::Execute(TKvRdrSettings& rdr) {
    LoadProfiles(rdr);
    return exec();
}

TKvCardProf TForm2::CardFromControls() const {
    TKvCardProf card;
    card.IsUsed = CardUsed->isChecked();
    if (!card.IsUsed)
        return card;
    card.IsKeyCryptoB = CardCryptoB->isChecked();
    card.IsKeyAesB = CardAesB->isChecked();
    card.TransfDataType = static_cast<TKvTransfDataType>(std::max(CardDataFormat->currentIndex(), 0));
    card.NumerBlock = static_cast<std::uint8_t>(MfAbsoluteBlock(CardSector->value(), CardBlock->value()));
    card.CryptoKeyStr = CardCryptoKey->text().toStdString();
    card.AesKeyStr = CardAesKey->text().toStdString();
    return card;
}

TKvMobProf TForm2::MobFromControls() const {
    TKvMobProf mob;
    mob.IsUsed = MobUsed->isChecked();
    if (!mob.IsUsed)
        return mob;
    mob.EnKeyGen = MobKeyGen->isChecked();
    mob.EnKeyWr = MobKeyWr->isChecked();
    mob.EnKeyEmis = MobKeyEmis->isChecked();
    mob.AesKeyStr = MobAesKey->text().toStdString();
    mob.Rssi = Byte(MobRssi);
    mob.RssiHf = Byte(MobRssiHf);
    mob.IsEnHfmode = MobHfMode->isChecked();
    mob.NotEnUnSecur = MobNotUnsecure->isChecked();
    mob.EnBicEd = MobEddystone->isChecked();
    mob.EnBicIb = MobIBeacon->isChecked();
    mob.EnBle = MobBle->isChecked();
    mob.TimeLockKey = Byte(MobTimeLockKey);
    mob.EnQr = MobQr->isChecked();
    mob.MinHour = static_cast<std::uint8_t>(std::max(MobMinHour->currentIndex(), 0));
    mob.LiveTime = Byte(MobLiveTime);
    mob.PrcTime = Byte(MobPrcTime);
    return mob;
}

void TForm2::Save() {
    if (FRdr != nullptr) {
        using C = TKvCardProf;
        using M = TKvMobProf;
        FRdr->SetProfCard(KeepUnedited(FLoadedCard, FShownCard, CardFromControls(), &C::IsKeyCryptoB,
                                       &C::IsKeyAesB, &C::TransfDataType, &C::NumerBlock, &C::CryptoKeyStr,
                                       &C::AesKeyStr));
        FRdr->SetProfMob(KeepUnedited(FLoadedMob, FShownMob, MobFromControls(), &M::EnKeyGen, &M::EnKeyWr,
                                      &M::EnKeyEmis, &M::AesKeyStr, &M::Rssi, &M::RssiHf, &M::IsEnHfmode,
                                      &M::NotEnUnSecur, &M::EnBicEd, &M::EnBicIb, &M::EnBle, &M::TimeLockKey,
                                      &M::EnQr, &M::MinHour, &M::LiveTime, &M::PrcTime));
        TKvPayProf pay;
        pay.IsUsed = PayUsed->isChecked();
        FRdr->SetProfPay(pay);
    }
    accept();
}
