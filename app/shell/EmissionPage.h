// The page "Эмиссия карт": reads the cards put on a USB reader through the reader facade and
// writes keys, data and security levels to Mifare cards.
#pragma once

#include "KvReaderApiType.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TKvRdrSettings;
class TKvReaderBase;

class TEmissionPage : public QWidget {
    Q_OBJECT
public:
    explicit TEmissionPage(QWidget* parent = nullptr);

    // The window's side: its settings model with the profiles, and the device selector's text.
    std::function<TKvRdrSettings*()> Rdr;
    std::function<QString()> DeviceText;
    // Readers on this page are reached over USB; tests reach a simulated one on a serial line.
    TKV_ENDPOINT_TYPE EndpointType = ET_USBHID;

    // The facade whose card search and emission the page drives; replaced with the connection kind.
    void AttachFacade(TKvReaderBase* kv);
    // While the firmware loader has the reader, card reading is off and cannot be switched on.
    void SetReaderTaken(bool taken);

    void EmitCard();
    void OnCardFound(TKV_STATUS_TYPE StatusType, std::uint8_t PinStates, const TKV_CARD_INFO& CardInfo,
                     const TKV_CARD_MEMORY& Memory);
    void OnReaderError(std::uint32_t ErrCode, const QString& ErrStr);
    // Card readings as text are not shown on this page.
    void OnCardFoundJson(const QString&) {}

    bool NeedNoCard() const { return FNeedNoCard; }
    const TcardData& CardData() const { return FCardData; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* BuildReadBox();
    QWidget* BuildEmissionBox();
    void CardReadingChanged(bool on);
    void EmissionChanged(bool on);
    void AutomaticChanged(bool on);
    void WriteDataClicked();
    // Restarts the card search after the facade stopped it; false switches card reading off.
    void RestartCardFind();
    void Log(const QString& line);
    void LogLastError();
    QByteArray Address() const;

    QPointer<TKvReaderBase> Kv;
    TcardData FCardData{};
    TEmissionData FEmissionData;
    bool FNeedNoCard = false;

    QCheckBox* ToggleSwitch1 = nullptr; // card reading
    QLineEdit* Edit5 = nullptr;         // card type
    QLineEdit* Edit6 = nullptr;         // UID
    QLineEdit* Edit7 = nullptr;         // block data
    QPlainTextEdit* Memo2 = nullptr;
    QCheckBox* ToggleSwitch2 = nullptr; // emission
    QCheckBox* ToggleSwitch3 = nullptr; // automatic
    QLineEdit* Edit8 = nullptr;         // Mifare card type
    QLineEdit* AdvEdit3 = nullptr;      // data to write
    QCheckBox* CheckBox13 = nullptr;    // write the UID as data
    QPushButton* RzBitBtn3 = nullptr;   // "Записать данные"
    QLineEdit* AdvEdit1 = nullptr;      // target keys
    QLineEdit* AdvEdit4 = nullptr;
    QLineEdit* AdvEdit2 = nullptr;
    QLineEdit* AdvEdit5 = nullptr;
    QComboBox* ComboBox17 = nullptr; // target level for Plus cards
};
