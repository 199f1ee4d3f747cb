// The card emission page against the real libkvsdk and a simulated reader with cards. The
// page reaches the reader on a serial line here: the library's USB discovery looks at the
// machine's devices, which a test cannot stand in for.
#include "EmissionPage.h"
#include "KvRdrSettings.h"
#include "KvReaderApiBase.h"
#include "fake_service_control.h"
#include "modal_box_catcher.h"

#include "reader/cards/mifare_classic.h"
#include "reader/cards/mifare_plus.h"
#include "reader/cards/simple_cards.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kvsim::cards;

const std::vector<std::uint8_t> Uid7{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
const QString DataText = QStringLiteral("00112233445566778899AABBCCDDEEFF");
const QString AesA = QStringLiteral("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
const QString AesB = QStringLiteral("B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF");
const QString Done = QStringLiteral("Операция выполнена успешна");
constexpr int EventWaitMs = 10000;

block_data Bytes(const QString& hex) {
    block_data out{};
    TKvReaderBase::HexStringToArray(hex, out.data(), static_cast<std::uint8_t>(out.size()));
    return out;
}

class emission_page : public ::testing::Test {
protected:
    emission_page() {
        TKvCardProf card;
        card.IsUsed = true;
        card.NumerBlock = 6;
        card.CryptoKeyStr = "FFFFFFFFFFFF";
        card.AesKeyStr = std::string(32, 'F');
        rdr.SetProfCard(card);
        page.Rdr = [this] { return &rdr; };
        page.DeviceText = [this] { return device; };
        page.EndpointType = ET_SERIAL;
        // As the window sets up its facade: the page learns when a card leaves.
        facade.SetIgnoreNoCardEvent(false);
        page.AttachFacade(&facade);
        page.show();
    }
    ~emission_page() override { page.AttachFacade(nullptr); }

    template <typename W> W* find(const char* name) const {
        W* widget = page.findChild<W*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QCheckBox* toggle(const char* name) const { return find<QCheckBox>(name); }
    QString text(const char* name) const { return find<QLineEdit>(name)->text(); }
    QStringList log() const {
        const QString all = find<QPlainTextEdit>("Memo2")->toPlainText();
        return all.isEmpty() ? QStringList() : all.split(QLatin1Char('\n'));
    }
    bool wait_for(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, EventWaitMs); }

    template <typename Card> std::shared_ptr<Card> place(std::shared_ptr<Card> card) {
        auto hold = bus.hold();
        reader.state().place(card);
        return card;
    }
    void remove() {
        auto hold = bus.hold();
        reader.state().remove();
    }
    // Reading on, then emission on, the way the user switches them.
    void start_emission(bool automatic) {
        toggle("ToggleSwitch1")->click();
        ASSERT_TRUE(toggle("ToggleSwitch1")->isChecked()) << log().join(QLatin1Char('|')).toStdString();
        toggle("ToggleSwitch2")->click();
        if (automatic)
            toggle("ToggleSwitch3")->click();
    }

    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader = bus.attach(0);
    kvsim::pty_reader pty{bus};
    QString device = QString::fromStdString(pty.path());
    std::shared_ptr<fake_service_control> service = std::make_shared<fake_service_control>();
    TKvReaderBase facade{service};
    TKvRdrSettings rdr;
    TEmissionPage page;
};

TEST_F(emission_page, switches_follow_their_enable_rules) {
    auto* reading = toggle("ToggleSwitch1");
    auto* emission = toggle("ToggleSwitch2");
    auto* automatic = toggle("ToggleSwitch3");
    auto* write = find<QPushButton>("RzBitBtn3");
    EXPECT_FALSE(emission->isEnabled());
    EXPECT_FALSE(automatic->isEnabled());
    EXPECT_FALSE(write->isEnabled());
    EXPECT_EQ(find<QComboBox>("ComboBox17")->currentText(), QStringLiteral("SL-3"));

    reading->click();
    EXPECT_TRUE(facade.CheckStartCardFind());
    EXPECT_TRUE(emission->isEnabled());
    EXPECT_FALSE(automatic->isEnabled());
    emission->click();
    EXPECT_TRUE(automatic->isEnabled());
    EXPECT_FALSE(write->isEnabled()) << "no card read yet";
    automatic->click();
    EXPECT_TRUE(automatic->isChecked());

    // Reading off takes emission and the automatic mode with it.
    reading->click();
    EXPECT_FALSE(facade.CheckStartCardFind());
    EXPECT_FALSE(emission->isChecked());
    EXPECT_FALSE(emission->isEnabled());
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_FALSE(automatic->isEnabled());
    EXPECT_FALSE(write->isEnabled());

    auto* copyUid = find<QCheckBox>("CheckBox13");
    EXPECT_TRUE(copyUid->isChecked());
    EXPECT_FALSE(find<QLineEdit>("AdvEdit3")->isEnabled());
    copyUid->click();
    EXPECT_TRUE(find<QLineEdit>("AdvEdit3")->isEnabled());
}

TEST_F(emission_page, plus_sl0_card_is_taken_to_sl3_with_its_log) {
    auto card =
        place(std::make_shared<mifare_plus>(mifare_plus::size::four_k, mifare_plus::variant::x, 0, Uid7));
    TKvCardProf profile = rdr.ProfCard();
    profile.NumerBlock = 130; // sector 32 of the 4K layout
    rdr.SetProfCard(profile);
    find<QCheckBox>("CheckBox13")->click();
    find<QLineEdit>("AdvEdit3")->setText(DataText);
    find<QLineEdit>("AdvEdit2")->setText(AesA);
    find<QLineEdit>("AdvEdit5")->setText(AesB);
    start_emission(false);

    auto* write = find<QPushButton>("RzBitBtn3");
    ASSERT_TRUE(wait_for([&] { return write->isEnabled(); })) << log().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(text("Edit6"), QStringLiteral("04112233445566") + QStringLiteral("00"));
    EXPECT_EQ(text("Edit8"), TKvReaderBase::MfCardType2Str(page.CardData().CardType));
    EXPECT_EQ(page.CardData().SecLevel, LT_Sl0);
    EXPECT_TRUE(page.NeedNoCard());
    EXPECT_TRUE(log().isEmpty());

    write->click();
    EXPECT_EQ(log(), QStringList{Done});
    EXPECT_FALSE(write->isEnabled());
    EXPECT_TRUE(facade.CheckStartCardFind()) << "the search runs again after the emission";
    EXPECT_TRUE(page.grab().save(QStringLiteral(KV_SHELL_SCREENSHOT_DIR "/emission_page.png")));
    {
        auto hold = bus.hold();
        EXPECT_EQ(card->level(), 3);
        EXPECT_EQ(card->key(mifare_plus::first_sector_key + 64), Bytes(AesA));
        EXPECT_EQ(card->memory().raw(130), Bytes(DataText));
    }

    // Taking the card away ends its processing and clears the log for the next one.
    remove();
    ASSERT_TRUE(wait_for([&] { return !page.NeedNoCard(); }));
    EXPECT_TRUE(log().isEmpty());
    EXPECT_EQ(text("Edit6"), QString());
    EXPECT_EQ(text("Edit8"), QString());
}

TEST_F(emission_page, automatic_mode_emits_each_card_as_it_arrives) {
    auto card = place(std::make_shared<mifare_classic>(mifare_classic::size::one_k, Uid7));
    find<QLineEdit>("AdvEdit1")->setText(QStringLiteral("A0A1A2A3A4A5"));
    find<QLineEdit>("AdvEdit4")->setText(QStringLiteral("B0B1B2B3B4B5"));
    start_emission(true);
    ASSERT_TRUE(wait_for([&] { return log() == QStringList{Done}; }))
        << log().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(find<QPushButton>("RzBitBtn3")->isEnabled());
    block_data uidAsData{};
    std::copy(Uid7.begin(), Uid7.end(), uidAsData.begin());
    auto hold = bus.hold();
    EXPECT_EQ(card->memory().raw(6), uidAsData) << "the UID is written as data by default";
    EXPECT_EQ(card->memory().raw(7), Bytes(QStringLiteral("A0A1A2A3A4A5FF078069B0B1B2B3B4B5")));
}

TEST_F(emission_page, emission_failure_is_logged_and_reading_goes_on) {
    auto card = std::make_shared<mifare_classic>(mifare_classic::size::one_k, Uid7);
    TKvCardProf profile = rdr.ProfCard();
    profile.CryptoKeyStr = "010203040506"; // not the card's key
    rdr.SetProfCard(profile);
    place(card);
    start_emission(true);
    ASSERT_TRUE(wait_for([&] { return !log().isEmpty(); }));
    EXPECT_EQ(log(), QStringList{QStringLiteral("Ошибка эмиссии. Уберите карту и попробуйте заново")});
    EXPECT_TRUE(toggle("ToggleSwitch1")->isChecked());
    EXPECT_TRUE(facade.CheckStartCardFind());
}

TEST_F(emission_page, ultralight_is_shown_but_never_emitted) {
    place(std::make_shared<ultralight>(Uid7));
    start_emission(true);
    ASSERT_TRUE(wait_for([&] { return !text("Edit6").isEmpty(); }));
    EXPECT_EQ(text("Edit5"), QStringLiteral("MIFARE Ultralight"));
    QTest::qWait(300);
    EXPECT_FALSE(page.NeedNoCard());
    EXPECT_EQ(text("Edit8"), QString());
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(emission_page, memory_card_the_emission_cannot_serve_waits_for_its_removal) {
    // The reader calls it a Mifare memory card, but the selected card turns out an Ultralight.
    place(std::make_shared<ultralight>(Uid7));
    start_emission(false);
    ASSERT_TRUE(wait_for([&] { return !text("Edit6").isEmpty(); }));
    TKV_CARD_INFO info{};
    info.cardType = 9;
    std::copy(Uid7.begin(), Uid7.end(), info.cardUid);
    page.OnCardFound(KvStatusNoMemory, 0, info, TKV_CARD_MEMORY{});
    EXPECT_EQ(log(), QStringList{QStringLiteral("Неподдерживаемый тип карты")});
    EXPECT_TRUE(page.NeedNoCard());
    EXPECT_FALSE(find<QPushButton>("RzBitBtn3")->isEnabled());
    EXPECT_TRUE(facade.CheckStartCardFind());
    remove();
    ASSERT_TRUE(wait_for([&] { return !page.NeedNoCard(); }));
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(emission_page, ras_failure_restarts_the_search) {
    start_emission(false);
    TKV_CARD_INFO info{};
    info.cardType = 9;
    info.cardUid[0] = 0x04;
    page.OnCardFound(KvStatusNoMemory, 0, info, TKV_CARD_MEMORY{}); // no card in the field
    EXPECT_EQ(log(), QStringList{QStringLiteral("Ошибка RAS. Уберите карту и попробуйте заново")});
    EXPECT_TRUE(facade.CheckStartCardFind());
    EXPECT_TRUE(toggle("ToggleSwitch1")->isChecked());
}

TEST_F(emission_page, reading_refused_without_profiles_or_reader) {
    rdr.SetProfCard(TKvCardProf{});
    {
        modal_box_catcher catcher;
        toggle("ToggleSwitch1")->click();
        ASSERT_EQ(catcher.boxes().size(), 1u);
        EXPECT_EQ(catcher.boxes()[0].text, QStringLiteral("В считыватель не записан ни один профиль карты"));
    }
    EXPECT_FALSE(toggle("ToggleSwitch1")->isChecked());
    EXPECT_FALSE(facade.CheckStartCardFind());

    TKvPayProf pay;
    pay.IsUsed = true;
    rdr.SetProfPay(pay);
    device = QStringLiteral("/dev/kv-no-such-port");
    toggle("ToggleSwitch1")->click();
    EXPECT_FALSE(toggle("ToggleSwitch1")->isChecked());
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log()[0], QStringLiteral("Ошибка инициализации считывателя"));
    QString lastError;
    facade.GetLasrErrorr(lastError);
    EXPECT_EQ(log()[1], lastError);
    EXPECT_FALSE(toggle("ToggleSwitch2")->isEnabled());
}

TEST_F(emission_page, running_service_and_reader_errors_switch_reading_off) {
    service->set_state(TServiceState::Running);
    toggle("ToggleSwitch1")->click();
    EXPECT_FALSE(toggle("ToggleSwitch1")->isChecked());
    EXPECT_TRUE(log().contains(QStringLiteral("Ошибка инициализации считывателя")));

    service->set_state(TServiceState::Stopped);
    find<QPlainTextEdit>("Memo2")->clear();
    start_emission(false);
    page.OnReaderError(7, QStringLiteral("Device not found"));
    EXPECT_EQ(log(), QStringList{QStringLiteral("Device not found")});
    EXPECT_FALSE(toggle("ToggleSwitch1")->isChecked());
    EXPECT_FALSE(toggle("ToggleSwitch2")->isChecked());
    EXPECT_FALSE(facade.CheckStartCardFind());
}

TEST_F(emission_page, leaving_the_page_stops_card_reading) {
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Настройки считывателя"));
    tabs.addTab(&page, QStringLiteral("Эмиссия карт"));
    tabs.setCurrentIndex(1);
    tabs.show();
    toggle("ToggleSwitch1")->click();
    ASSERT_TRUE(facade.CheckStartCardFind());
    tabs.setCurrentIndex(0);
    EXPECT_FALSE(toggle("ToggleSwitch1")->isChecked());
    EXPECT_FALSE(facade.CheckStartCardFind());

    // Showing the page again starts with empty card fields and log.
    find<QPlainTextEdit>("Memo2")->setPlainText(QStringLiteral("old"));
    tabs.setCurrentIndex(1);
    EXPECT_TRUE(log().isEmpty());
    toggle("ToggleSwitch1")->click();
    ASSERT_TRUE(facade.CheckStartCardFind());
    tabs.setTabVisible(1, false);
    EXPECT_FALSE(toggle("ToggleSwitch1")->isChecked());
    EXPECT_FALSE(facade.CheckStartCardFind());
    tabs.removeTab(1);
    page.setParent(nullptr);
}

TEST_F(emission_page, another_facade_ends_card_reading) {
    toggle("ToggleSwitch1")->click();
    ASSERT_TRUE(facade.CheckStartCardFind());
    TKvReaderBase other{service};
    page.AttachFacade(&other);
    EXPECT_FALSE(toggle("ToggleSwitch1")->isChecked());
    EXPECT_FALSE(facade.CheckStartCardFind());
    EXPECT_FALSE(toggle("ToggleSwitch2")->isEnabled());
    page.AttachFacade(&facade);
}

} // namespace
