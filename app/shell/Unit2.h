// The modal window in which the card, mobile access and payment profiles of the settings
// model are edited; they reach the reader with the next configuration write.
#pragma once

#include "KvRdrSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TMaskedKeyEdit;

// Sector and block within the sector of a Mifare card's block.
struct TMfBlockPlace {
    int Sector = 0;
    int Block = 0;
    friend bool operator==(const TMfBlockPlace&, const TMfBlockPlace&) = default;
};

// Absolute block of a block within a sector: 4 blocks a sector up to sector 31, 16 above.
int MfAbsoluteBlock(int sector, int block);
TMfBlockPlace MfSplitBlock(int absoluteBlock);
// Blocks within the sector that may hold profile data (block 0 of sector 0 is the maker's).
std::pair<int, int> MfBlockRange(int sector);

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Fills the controls from the model's profiles; Save stores them back into `rdr`.
    void LoadProfiles(TKvRdrSettings& rdr);
    // Shows the window modally over the model's profiles.
    int Execute(TKvRdrSettings& rdr);
    void Save();

private:
    QGroupBox* BuildCardGroup();
    QGroupBox* BuildMobileGroup();
    QGroupBox* BuildPayGroup();
    void SectorChanged(int sector);
    void ShowAbsoluteBlock();
    TKvCardProf CardFromControls() const;
    TKvMobProf MobFromControls() const;

    TKvRdrSettings* FRdr = nullptr;
    // The profiles as read and as the controls showed them: a field whose control the installer
    // left alone is saved as read, even where the control could not show it.
    TKvCardProf FLoadedCard;
    TKvCardProf FShownCard;
    TKvMobProf FLoadedMob;
    TKvMobProf FShownMob;

    // Card profile.
    QCheckBox* CardUsed = nullptr;
    TMaskedKeyEdit* CardCryptoKey = nullptr;
    QCheckBox* CardCryptoB = nullptr;
    TMaskedKeyEdit* CardAesKey = nullptr;
    QCheckBox* CardAesB = nullptr;
    QComboBox* CardDataFormat = nullptr;
    QSpinBox* CardSector = nullptr;
    QSpinBox* CardBlock = nullptr;
    QLineEdit* CardAbsoluteBlock = nullptr;

    // Mobile access profile.
    QCheckBox* MobUsed = nullptr;
    QCheckBox* MobKeyGen = nullptr;
    QCheckBox* MobKeyWr = nullptr;
    QCheckBox* MobKeyEmis = nullptr;
    TMaskedKeyEdit* MobAesKey = nullptr;
    QCheckBox* MobBle = nullptr;
    QSpinBox* MobTimeLockKey = nullptr;
    QCheckBox* MobHfMode = nullptr;
    QSpinBox* MobRssi = nullptr;
    QSpinBox* MobRssiHf = nullptr;
    QCheckBox* MobNotUnsecure = nullptr;
    QCheckBox* MobEddystone = nullptr;
    QCheckBox* MobIBeacon = nullptr;
    QCheckBox* MobQr = nullptr;
    QSpinBox* MobLiveTime = nullptr;
    QComboBox* MobMinHour = nullptr;
    QSpinBox* MobPrcTime = nullptr;

    // Payment profile.
    QCheckBox* PayUsed = nullptr;

    QPushButton* SaveButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
