// The profile editor against a settings model: sector and block, key fields, saving and
// cancelling, and what a saved profile means for the next profile block.
#include "KvMfProfiles.h"
#include "MaskedKeyEdit.h"
#include "Unit2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

const std::string AesKey = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";

class profile_editor : public ::testing::Test {
protected:
    template <typename W> W* find(const char* name) const {
        W* widget = form.findChild<W*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QSpinBox* spin(const char* name) const { return find<QSpinBox>(name); }
    QCheckBox* box(const char* name) const { return find<QCheckBox>(name); }
    QLineEdit* edit(const char* name) const { return find<QLineEdit>(name); }

    void open_with_card(const TKvCardProf& card) {
        rdr.SetProfCard(card);
        form.LoadProfiles(rdr);
    }
    static TKvCardProf used_card(std::uint8_t block) {
        TKvCardProf card;
        card.IsUsed = true;
        card.NumerBlock = block;
        card.CryptoKeyStr = "A0A1A2A3A4A5";
        card.AesKeyStr = AesKey;
        return card;
    }

    TKvRdrSettings rdr;
    TForm2 form;
};

TEST(profile_block_place, absolute_block_and_its_split_agree) {
    struct row {
        int absolute, sector, block;
    };
    for (const row r :
         {row{1, 0, 1}, row{6, 1, 2}, row{127, 31, 3}, row{128, 32, 0}, row{130, 32, 2}, row{255, 39, 15}}) {
        EXPECT_EQ(MfAbsoluteBlock(r.sector, r.block), r.absolute);
        EXPECT_EQ(MfSplitBlock(r.absolute), (TMfBlockPlace{r.sector, r.block})) << r.absolute;
    }
    EXPECT_EQ(MfSplitBlock(256), (TMfBlockPlace{0, 0}));
}

TEST_F(profile_editor, stored_block_shows_its_sector_block_and_range) {
    struct row {
        std::uint8_t stored;
        int sector, block, first, last;
    };
    for (const row r : {row{6, 1, 2, 0, 3}, row{130, 32, 2, 0, 15}, row{1, 0, 1, 1, 3}, row{124, 31, 0, 0, 3},
                        row{255, 39, 15, 0, 15}}) {
        SCOPED_TRACE(int(r.stored));
        open_with_card(used_card(r.stored));
        EXPECT_EQ(spin("CardSector")->value(), r.sector);
        EXPECT_EQ(spin("CardBlock")->value(), r.block);
        EXPECT_EQ(spin("CardBlock")->minimum(), r.first);
        EXPECT_EQ(spin("CardBlock")->maximum(), r.last);
        EXPECT_EQ(edit("CardAbsoluteBlock")->text(), QString::number(r.stored));
    }
}

TEST_F(profile_editor, changing_the_sector_applies_its_block_range) {
    open_with_card(used_card(130));
    spin("CardBlock")->setValue(12);
    spin("CardSector")->setValue(31);
    EXPECT_EQ(spin("CardBlock")->maximum(), 3);
    EXPECT_EQ(spin("CardBlock")->value(), 3);
    EXPECT_EQ(edit("CardAbsoluteBlock")->text(), QStringLiteral("127"));

    spin("CardBlock")->setValue(0);
    spin("CardSector")->setValue(0);
    EXPECT_EQ(spin("CardBlock")->minimum(), 1) << "block 0 of sector 0 holds the maker's data";
    EXPECT_EQ(spin("CardBlock")->value(), 1);
    EXPECT_EQ(edit("CardAbsoluteBlock")->text(), QStringLiteral("1"));

    spin("CardSector")->setValue(33);
    spin("CardBlock")->setValue(15);
    EXPECT_EQ(edit("CardAbsoluteBlock")->text(), QStringLiteral("159"));
}

TEST_F(profile_editor, empty_or_zero_keys_show_the_transport_keys) {
    for (const std::string stored : {"", "0"}) {
        TKvCardProf card = used_card(6);
        card.CryptoKeyStr = stored;
        card.AesKeyStr = stored;
        TKvMobProf mob;
        mob.IsUsed = true;
        mob.AesKeyStr = stored;
        rdr.SetProfMob(mob);
        open_with_card(card);
        EXPECT_EQ(edit("CardCryptoKey")->text(), QStringLiteral("FFFFFFFFFFFF")) << stored;
        EXPECT_EQ(edit("CardAesKey")->text(), QString(32, QLatin1Char('F'))) << stored;
        EXPECT_EQ(edit("MobAesKey")->text(), QString(32, QLatin1Char('F'))) << stored;
    }
    open_with_card(used_card(6));
    EXPECT_EQ(edit("CardCryptoKey")->text(), QStringLiteral("A0A1A2A3A4A5"));
}

TEST_F(profile_editor, key_fields_take_hex_digits_only_masked_and_upper_case) {
    open_with_card(used_card(6));
    QLineEdit* key = edit("CardCryptoKey");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    key->clear();
    QTest::keyClicks(key, QStringLiteral("a1G.z2"));
    EXPECT_EQ(key->text(), QStringLiteral("A12"));
    QTest::keyClick(key, Qt::Key_Backspace);
    EXPECT_EQ(key->text(), QStringLiteral("A1"));
    QTest::keyClicks(key, QStringLiteral("bcdef0123456789"));
    EXPECT_EQ(key->text(), QStringLiteral("A1BCDEF01234")) << "at most 12 digits";
    EXPECT_EQ(edit("CardAesKey")->maxLength(), 32);
    EXPECT_EQ(edit("MobAesKey")->maxLength(), 32);
}

TEST_F(profile_editor, hands_free_mode_enables_its_rssi) {
    TKvMobProf mob;
    mob.IsUsed = true;
    mob.IsEnHfmode = true;
    mob.RssiHf = 120;
    rdr.SetProfMob(mob);
    form.LoadProfiles(rdr);
    EXPECT_TRUE(spin("MobRssiHf")->isEnabled());
    EXPECT_EQ(spin("MobRssiHf")->value(), 120);
    box("MobHfMode")->click();
    EXPECT_FALSE(spin("MobRssiHf")->isEnabled());
    box("MobHfMode")->click();
    EXPECT_TRUE(spin("MobRssiHf")->isEnabled());
}

TEST_F(profile_editor, saving_stores_every_field_of_the_three_profiles) {
    TKvCardProf card = used_card(130);
    card.IsKeyCryptoB = true;
    card.TransfDataType = TKvTransfDataType::Uid;
    TKvMobProf mob{true,  true, false, true, AesKey, 90, 200, true, true,
                   false, true, true,  7,    true,   1,  45,  2};
    rdr.SetProfMob(mob);
    rdr.SetProfPay({true});
    open_with_card(card);
    QSignalSpy closed(&form, &QDialog::finished);
    find<QPushButton>("SaveButton")->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(rdr.ProfCard(), card);
    EXPECT_EQ(rdr.ProfMob(), mob);
    EXPECT_TRUE(rdr.ProfPay().IsUsed);

    // Edits in the window reach the model.
    form.LoadProfiles(rdr);
    spin("CardSector")->setValue(1);
    spin("CardBlock")->setValue(2);
    find<QComboBox>("CardDataFormat")->setCurrentIndex(2);
    spin("MobRssi")->setValue(10);
    box("PayUsed")->click();
    find<QPushButton>("SaveButton")->click();
    EXPECT_EQ(rdr.ProfCard().NumerBlock, 6);
    EXPECT_EQ(rdr.ProfCard().TransfDataType, TKvTransfDataType::DataOrUid);
    EXPECT_EQ(rdr.ProfMob().Rssi, 30) << "RSSI stays within 30-255";
    EXPECT_FALSE(rdr.ProfPay().IsUsed);
}

TEST_F(profile_editor, an_unticked_profile_is_saved_empty_and_left_out_of_the_block) {
    TKvMobProf mob;
    mob.IsUsed = true;
    mob.AesKeyStr = AesKey;
    rdr.SetProfMob(mob);
    open_with_card(used_card(6));
    box("CardUsed")->click();
    find<QPushButton>("SaveButton")->click();
    EXPECT_EQ(rdr.ProfCard(), TKvCardProf{}) << "no keys, no block, nothing but the flag";

    const TKvMfProfConfigs block = EncodeProfiles(rdr.ProfCard(), rdr.ProfMob(), rdr.ProfPay());
    TKvCardProf card;
    TKvMobProf decodedMob;
    TKvPayProf pay;
    DecodeProfiles(block, card, decodedMob, pay);
    EXPECT_FALSE(card.IsUsed);
    EXPECT_TRUE(decodedMob.IsUsed);
}

TEST_F(profile_editor, cancelling_keeps_the_model_and_still_closes) {
    open_with_card(used_card(6));
    const TKvCardProf before = rdr.ProfCard();
    box("CardUsed")->click();
    spin("CardSector")->setValue(5);
    QSignalSpy closed(&form, &QDialog::finished);
    find<QPushButton>("CancelButton")->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(rdr.ProfCard(), before);
}

// Saving without an edit leaves every bit of any profile block as read, values its controls
// cannot show included; an edit changes its own field and nothing else.
TEST_F(profile_editor, saving_keeps_what_the_installer_did_not_edit) {
    std::mt19937 random(0x70726F66u);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 300; ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        for (auto& slot : rdr.KvMfProfConfigs.ProfConfigs) {
            for (auto& b : slot)
                b = static_cast<std::uint8_t>(byte(random));
            if (byte(random) < 200)
                slot[1] |= 0x80;
        }
        rdr.DecodeProfileBlock();
        const TKvMfProfConfigs held = rdr.KvMfProfConfigs;
        const TKvCardProf card = rdr.ProfCard();
        const TKvMobProf mob = rdr.ProfMob();
        form.LoadProfiles(rdr);
        if (n % 2 == 1 && mob.IsUsed) {
            QSpinBox* rssi = spin("MobRssi");
            rssi->setValue(rssi->value() == 100 ? 101 : 100);
        }
        form.Save();
        TKvMobProf expectedMob = mob;
        if (n % 2 == 1 && mob.IsUsed)
            expectedMob.Rssi = static_cast<std::uint8_t>(spin("MobRssi")->value());
        ASSERT_EQ(rdr.ProfCard(), card);
        ASSERT_EQ(rdr.ProfMob(), expectedMob);
        if (n % 2 == 0 || !mob.IsUsed) {
            rdr.PrepareBlocksForWrite();
            ASSERT_EQ(std::memcmp(&rdr.KvMfProfConfigs, &held, sizeof held), 0);
        }
    }
}

TEST_F(profile_editor, screenshot) {
    TKvMobProf mob;
    mob.IsUsed = true;
    mob.IsEnHfmode = true;
    rdr.SetProfMob(mob);
    open_with_card(used_card(130));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.grab().save(QStringLiteral(KV_SHELL_SCREENSHOT_DIR "/profile_editor.png")));
}

} // namespace
