#include "EmissionPage.h"

#include "KvRdrSettings.h"
#include "KvReaderApiBase.h"
#include "MessageBoxes.h"
#include "WidgetNaming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr std::uint8_t DeviceAddress = 0;
// Card type bytes of the Mifare memory cards, "MIFARE Mini" to "SmartMX 1K".
constexpr std::uint8_t FirstMifareMemoryCard = 8;
constexpr std::uint8_t LastMifareMemoryCard = 15;
constexpr int UidBytes = 8;
constexpr int BlockBytes = 16;

QLineEdit* HexEdit(const char* name, int digits, const QString& text, QWidget* parent) {
    auto* edit = Named(new QLineEdit(text, parent), name);
    edit->setMaxLength(digits);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * (digits + 2));
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,%1}").arg(digits)), edit));
    // Keys and data are kept in upper case, as typed keys elsewhere in the program.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& typed) {
        if (typed != typed.toUpper()) {
            const int cursor = edit->cursorPosition();
            edit->setText(typed.toUpper());
            edit->setCursorPosition(cursor);
        }
    });
    return edit;
}

QString Hex(const void* bytes, int length) {
    QString text;
    TKvReaderBase::ArrayToHexString(bytes, length, text);
    return text;
}

} // namespace

TEmissionPage::TEmissionPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EmissionPage"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(BuildReadBox(), 1);
    layout->addWidget(BuildEmissionBox(), 1);

    connect(ToggleSwitch1, &QCheckBox::toggled, this, &TEmissionPage::CardReadingChanged);
    connect(ToggleSwitch2, &QCheckBox::toggled, this, &TEmissionPage::EmissionChanged);
    connect(ToggleSwitch3, &QCheckBox::toggled, this, &TEmissionPage::AutomaticChanged);
    connect(CheckBox13, &QCheckBox::toggled, this, [this](bool copyUid) { AdvEdit3->setEnabled(!copyUid); });
    connect(RzBitBtn3, &QPushButton::clicked, this, &TEmissionPage::WriteDataClicked);
}

QWidget* TEmissionPage::BuildReadBox() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    ToggleSwitch1 = Named(new QCheckBox(QStringLiteral("Чтение карт"), box), "ToggleSwitch1");
    layout->addWidget(ToggleSwitch1);
    auto* form = new QFormLayout;
    Edit5 = ReadOnlyEdit("Edit5", box);
    Edit5->setMinimumWidth(Edit5->fontMetrics().averageCharWidth() * 40);
    Edit6 = ReadOnlyEdit("Edit6", box);
    Edit7 = ReadOnlyEdit("Edit7", box);
    form->addRow(QStringLiteral("Тип карты"), Edit5);
    form->addRow(QStringLiteral("UID"), Edit6);
    form->addRow(new QLabel(QStringLiteral("Данные блока (по профилю считывателя)"), box));
    form->addRow(Edit7);
    layout->addLayout(form);
    Memo2 = Named(new QPlainTextEdit(box), "Memo2");
    Memo2->setReadOnly(true);
    layout->addWidget(Memo2, 1);
    return box;
}

QWidget* TEmissionPage::BuildEmissionBox() {
    auto* box = Named(new QGroupBox(QStringLiteral("Эмиссия"), this), "EmissionBox");
    auto* layout = new QVBoxLayout(box);
    auto* switches = new QHBoxLayout;
    ToggleSwitch2 = Named(new QCheckBox(QStringLiteral("Эмиссия"), box), "ToggleSwitch2");
    ToggleSwitch3 = Named(new QCheckBox(QStringLiteral("Автоматическая"), box), "ToggleSwitch3");
    ToggleSwitch2->setEnabled(false);
    ToggleSwitch3->setEnabled(false);
    switches->addWidget(ToggleSwitch2);
    switches->addWidget(ToggleSwitch3);
    switches->addStretch(1);
    layout->addLayout(switches);

    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    Edit8 = ReadOnlyEdit("Edit8", box);
    form->addRow(Edit8);
    AdvEdit3 = HexEdit("AdvEdit3", 32, QString(32, QLatin1Char('0')), box);
    AdvEdit3->setEnabled(false);
    form->addRow(QStringLiteral("Данные блока"), AdvEdit3);
    CheckBox13 = Named(new QCheckBox(QStringLiteral("Записывать UID"), box), "CheckBox13");
    CheckBox13->setChecked(true);
    form->addRow(CheckBox13);
    layout->addLayout(form);

    auto* keys = new QGroupBox(QStringLiteral("Целевые ключи"), box);
    auto* keyForm = new QFormLayout(keys);
    // The 32-digit keys need the box's whole width.
    keyForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    const QString keyDefault = QStringLiteral("FFFFFFFF");
    AdvEdit1 = HexEdit("AdvEdit1", 12, keyDefault, keys);
    AdvEdit4 = HexEdit("AdvEdit4", 12, keyDefault, keys);
    AdvEdit2 = HexEdit("AdvEdit2", 32, keyDefault, keys);
    AdvEdit5 = HexEdit("AdvEdit5", 32, keyDefault, keys);
    keyForm->addRow(QStringLiteral("Ключ Crypto A"), AdvEdit1);
    keyForm->addRow(QStringLiteral("Ключ Crypto B"), AdvEdit4);
    keyForm->addRow(QStringLiteral("Ключ AES A"), AdvEdit2);
    keyForm->addRow(QStringLiteral("Ключ AES B"), AdvEdit5);
    ComboBox17 = Named(new QComboBox(keys), "ComboBox17");
    ComboBox17->addItems({QStringLiteral("SL-1"), QStringLiteral("SL-3")});
    ComboBox17->setCurrentIndex(-1);
    keyForm->addRow(QStringLiteral("Целевой уровень для Plus"), ComboBox17);
    layout->addWidget(keys);

    RzBitBtn3 = Named(new QPushButton(QStringLiteral("Записать данные"), box), "RzBitBtn3");
    RzBitBtn3->setEnabled(false);
    layout->addWidget(RzBitBtn3);
    layout->addStretch(1);
    return box;
}

void TEmissionPage::AttachFacade(TKvReaderBase* kv) {
    // Card reading belongs to the facade that started it.
    ToggleSwitch1->setChecked(false);
    if (Kv != nullptr)
        disconnect(Kv, nullptr, this, nullptr);
    Kv = kv;
    if (kv == nullptr)
        return;
    // The search thread raises these; queued, they reach the page in the order they were raised.
    connect(kv, &TKvReaderBase::cardFound, this,
            [this](quint8 status, quint8 pins, TKV_CARD_INFO info, TKV_CARD_MEMORY memory) {
                OnCardFound(status, pins, info, memory);
            });
    connect(kv, &TKvReaderBase::cardFoundText, this, &TEmissionPage::OnCardFoundJson);
    connect(kv, &TKvReaderBase::errorRaised, this, &TEmissionPage::OnReaderError);
}

void TEmissionPage::SetReaderTaken(bool taken) {
    if (taken)
        ToggleSwitch1->setChecked(false);
    ToggleSwitch1->setEnabled(!taken);
}

void TEmissionPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    Edit5->clear();
    Edit6->clear();
    Edit7->clear();
    Memo2->clear();
    if (ComboBox17->currentIndex() < 0)
        ComboBox17->setCurrentIndex(1);
}

void TEmissionPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window keeps reading; another page or a hidden tab does not.
    if (!event->spontaneous())
        ToggleSwitch1->setChecked(false);
}

QByteArray TEmissionPage::Address() const {
    return DeviceText ? DeviceText().toLocal8Bit() : QByteArray();
}

void TEmissionPage::CardReadingChanged(bool on) {
    FNeedNoCard = false;
    if (Address().isEmpty())
        return;
    if (!on) {
        if (Kv != nullptr)
            Kv->StopCardFind();
        Edit5->clear();
        Edit6->clear();
        Edit7->clear();
        ToggleSwitch2->setChecked(false);
        ToggleSwitch2->setEnabled(false);
        return;
    }

    const TKvRdrSettings* rdr = Rdr ? Rdr() : nullptr;
    if (rdr == nullptr || (!rdr->ProfCard().IsUsed && !rdr->ProfMob().IsUsed && !rdr->ProfPay().IsUsed)) {
        ShowErrorBox(QStringLiteral("В считыватель не записан ни один профиль карты"), this);
        ToggleSwitch1->setChecked(false);
        return;
    }
    if (Kv == nullptr || !Kv->InitDevice(EndpointType, Address(), DeviceAddress, false, 0)) {
        Log(QStringLiteral("Ошибка инициализации считывателя"));
        LogLastError();
        ToggleSwitch1->setChecked(false);
        return;
    }
    if (!Kv->StartCardFind(EndpointType, Address(), DeviceAddress)) {
        Log(QStringLiteral("Ошибка инициализации поиска карт"));
        LogLastError();
        ToggleSwitch1->setChecked(false);
        return;
    }
    ToggleSwitch2->setEnabled(true);
}

void TEmissionPage::EmissionChanged(bool on) {
    if (on) {
        ToggleSwitch3->setEnabled(true);
        if (!Edit6->text().isEmpty())
            RzBitBtn3->setEnabled(true);
        return;
    }
    ToggleSwitch3->setChecked(false);
    ToggleSwitch3->setEnabled(false);
    RzBitBtn3->setEnabled(false);
}

void TEmissionPage::AutomaticChanged(bool on) {
    if (RzBitBtn3->isEnabled() && on)
        WriteDataClicked();
    RzBitBtn3->setEnabled(!on);
}

void TEmissionPage::WriteDataClicked() {
    EmitCard();
    RzBitBtn3->setEnabled(false);
}

void TEmissionPage::OnCardFound(TKV_STATUS_TYPE StatusType, std::uint8_t, const TKV_CARD_INFO& CardInfo,
                                const TKV_CARD_MEMORY& Memory) {
    if (StatusType == KvStatusNoCard) {
        for (QLineEdit* edit : {Edit5, Edit6, Edit7, Edit8})
            edit->clear();
        if (FNeedNoCard) {
            FNeedNoCard = false;
            Memo2->clear();
        }
        FCardData.CardType = CT_Unknown;
    }
    if (FNeedNoCard)
        return;

    if (StatusType == KvStatusNoMemory || StatusType == KvStatusMemoryError ||
        StatusType == KvStatusAuthorised) {
        Edit5->setText(TKvReaderBase::CardType2Str(CardInfo.cardType));
        Edit6->setText(Hex(CardInfo.cardUid, UidBytes));
        if (StatusType == KvStatusNoMemory)
            Edit7->clear();
        else if (StatusType == KvStatusMemoryError)
            Edit7->setText(QStringLiteral("Ошибка авторизации"));
        else
            Edit7->setText(Hex(Memory.block_data, BlockBytes));
    }

    if (!ToggleSwitch2->isChecked() || CardInfo.cardType < FirstMifareMemoryCard ||
        CardInfo.cardType > LastMifareMemoryCard || Kv == nullptr)
        return;
    FNeedNoCard = true;
    if (!Kv->Iso_Ras(EndpointType, Address(), DeviceAddress, FCardData, true)) {
        Log(QStringLiteral("Ошибка RAS. Уберите карту и попробуйте заново"));
        RestartCardFind();
        return;
    }
    Kv->Iso_CheckMfCardType(EndpointType, Address(), DeviceAddress, FCardData);
    Edit8->setText(TKvReaderBase::MfCardType2Str(FCardData.CardType));
    if (FCardData.SecLevel == LT_None || FCardData.SecLevel == LT_Sl2) {
        Log(QStringLiteral("Неподдерживаемый тип карты"));
        // The selection stopped the search; without it the card's removal would never be seen.
        RestartCardFind();
    } else if (ToggleSwitch3->isChecked()) {
        EmitCard();
    } else {
        RzBitBtn3->setEnabled(true);
    }
}

void TEmissionPage::OnReaderError(std::uint32_t, const QString& ErrStr) {
    Log(ErrStr);
    ToggleSwitch1->setChecked(false);
}

void TEmissionPage::EmitCard() {
    Edit7->clear();
    if (Edit6->text().isEmpty() || Kv == nullptr)
        return;
    Memo2->clear();

    const TKvRdrSettings* rdr = Rdr ? Rdr() : nullptr;
    const TKvCardProf card = rdr != nullptr ? rdr->ProfCard() : TKvCardProf{};
    FEmissionData = TEmissionData{};
    FEmissionData.CryptoKey = QString::fromStdString(card.CryptoKeyStr);
    FEmissionData.AesKey = QString::fromStdString(card.AesKeyStr);
    FEmissionData.TargetCryptoKeyA = AdvEdit1->text();
    FEmissionData.TargetAesKeyA = AdvEdit2->text();
    FEmissionData.TargetCryptoKeyB = AdvEdit4->text();
    FEmissionData.TargetAesKeyB = AdvEdit5->text();
    FEmissionData.Data = AdvEdit3->text();
    FEmissionData.CopyUid = CheckBox13->isChecked();
    FEmissionData.MfTargetLevel = ComboBox17->currentIndex() == 0 ? Tl_SL1 : Tl_SL3;
    FEmissionData.block = card.NumerBlock;

    if (Kv->Emission(EndpointType, Address(), DeviceAddress, FCardData, FEmissionData))
        Log(QStringLiteral("Операция выполнена успешна"));
    else
        Log(QStringLiteral("Ошибка эмиссии. Уберите карту и попробуйте заново"));
    RestartCardFind();
}

void TEmissionPage::RestartCardFind() {
    if (Kv != nullptr && Kv->StartCardFind(EndpointType, Address(), DeviceAddress))
        return;
    Log(QStringLiteral("Ошибка инициализации поиска карт"));
    LogLastError();
    ToggleSwitch1->setChecked(false);
}

void TEmissionPage::Log(const QString& line) {
    Memo2->appendPlainText(line);
}

void TEmissionPage::LogLastError() {
    QString text;
    if (Kv != nullptr)
        Kv->GetLasrErrorr(text);
    Log(text);
}
