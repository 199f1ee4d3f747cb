// The firmware loader against the simulated boot loader, over a COM line on a pseudo-terminal
// and behind a fake hidraw node.
#include "KvBootImage.h"
#include "KvLinkTrace.h"
#include "KvReaderConfigBase.h"
#include "KvReaderConfigThreads.h"

#include "communication/tests/fake_device_tree.h"
#include "reader/boot_loader_program.h"
#include "reader/pty_reader.h"
#include "reader/reader_peripherals.h"
#include "reader/simulated_bus.h"
#include "tshark_fields.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using kvsim::boot_loader;
namespace pb = kvsim::program_boot;
using Answer = boot_loader::answer;

// Each test runs once per channel: a COM line on a pseudo-terminal with byte framing, or a fake
// hidraw node carrying HID reports.
enum class Channel { Com, Hid };

// Expected log lines. The tests compare whole lists, so the order and count of lines are checked
// as well as their text.
const QString InBoot = QStringLiteral("Программа находится в Boot");
const QString ToBoot = QStringLiteral("Переход в Boot");
const QString BootFailed = QStringLiteral("Ошибка перехода в Boot");
const QString ToApp = QStringLiteral("Переход в App");
const QString AppFailed = QStringLiteral("Ошибка перехода в App");
// The line after a failed step: why, and what to check.
const QString NoAnswerReason = QStringLiteral(
    "Причина: считыватель не отвечает. Проверьте адрес на линии RS-485, питание и подключение считывателя");
const QString CannotOpenReason = QStringLiteral("Причина: порт или устройство не открывается. Проверьте, что "
                                                "устройство подключено и порт не занят другой программой");
const QString BadAnswerReason =
    QStringLiteral("Причина: ответ считывателя искажён или неполон. Проверьте кабель и помехи на линии");
const QString Wait = QStringLiteral("Ждите, идет перепрошивка ...");
const QString EndOfImage = QStringLiteral("Конец загрузки");
const QStringList Completion{QStringLiteral("Программа находится в App"), QString(),
                             QStringLiteral("Перепрошивка завершена!"),
                             QStringLiteral("------------------------")};
// Completion's third line is the one that only a finished update logs.
const QString Done = Completion[2];

// Byte n is n*7+3 in eight bits, so bytes one to seven blocks apart always differ and a block
// written at a wrong offset changes the compared image.
QByteArray Image(int size) {
    QByteArray bytes(size, '\0');
    for (int n = 0; n < size; ++n)
        bytes[n] = static_cast<char>(n * 7 + 3);
    return bytes;
}

// Block numbers from first up to, but not including, end: Blocks(0, 2) is {0, 1}; end must not be
// below first.
std::vector<std::uint16_t> Blocks(std::uint16_t first, std::uint16_t end) {
    std::vector<std::uint16_t> v(end - first);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Concatenates expected block sequences, as in Blocks(0, 6) + Blocks(5, 8) for block 5 sent twice.
std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QStringList operator+(const QString& a, const QStringList& b) {
    return QStringList{a} + b;
}

class Loader : public ::testing::TestWithParam<Channel> {
protected:
    // The reader sits at address 1 on the COM line and at address 0 behind USB. The fake tree
    // lists a keyboard node before the node leading to the reader's line, and the HID tests later
    // compare against that node's path.
    Loader() {
        reader = &bus.attach(Address());
        line = std::make_unique<kvsim::pty_reader>(bus, IsCom() ? kvsim::pty_reader::framing::byte_stream
                                                                : kvsim::pty_reader::framing::hid_reports);
        // A keyboard of the same maker comes first and must be passed over.
        communication::testing::fake_hid_node keyboard;
        keyboard.usb_product = "KV USB KEYBOARD";
        tree.add_hidraw(keyboard);
        communication::testing::fake_hid_node node;
        node.node_target = line->path();
        readerPath = tree.add_hidraw(node);
        pb::answer_as_program_reader(boot());
    }

    // A factory-fresh reader for the next row of a table, and a clean log.
    void FreshReader() {
        {
            // The new reader is attached and prepared inside one hold of the bus.
            auto hold = bus.hold();
            reader = &bus.attach(Address());
            pb::answer_as_program_reader(boot());
        }
        // Every check compares whole lists, so each row starts from empty ones.
        log.clear();
        timeline.clear();
        progress.clear();
    }

    bool IsCom() const { return GetParam() == Channel::Com; }
    std::uint8_t Address() const { return IsCom() ? 1 : 0; }
    boot_loader& boot() { return kvsim::peripherals_of(*reader).boot; }
    const std::vector<std::uint8_t>& commands() { return reader->commands_seen(); }
    bool Sent(std::uint8_t command) {
        return std::find(commands().begin(), commands().end(), command) != commands().end();
    }

    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void.
    std::unique_ptr<TBoot> MakeBoot(const QByteArray& image) {
        auto file = std::make_unique<QFile>(dir.filePath(QStringLiteral("firmware.bin")));
        EXPECT_TRUE(file->open(QIODevice::WriteOnly));
        file->write(image);
        file->close();
        EXPECT_TRUE(file->open(QIODevice::ReadOnly));
        return MakeBoot(std::move(file));
    }

    std::unique_ptr<TBoot> MakeBoot(std::unique_ptr<QIODevice> file) {
        // Created suspended so that every setter runs before Run's Resume. Over HID the serial
        // stays empty and the loader finds the reader itself.
        auto loader = std::make_unique<TBoot>(true, IsCom());
        loader->Setstr(std::move(file));
        loader->SetComAdr(Address());
        loader->SetHidSerial(IsCom() ? QString::fromStdString(line->path()) : QString());
        // Both receivers run on the test thread, so the lists grow only while Run processes
        // events. timeline interleaves log and progress to check their joint order.
        loader->Setmemo(&receiver, [this](const QString& line) {
            log << line;
            timeline << line;
        });
        loader->SetSetPrgProc(&receiver, [this](std::int64_t cnt, std::int64_t total) {
            progress.emplace_back(cnt, total);
            timeline << QStringLiteral("%1/%2").arg(cnt).arg(total);
        });
        // Shortened waits; a BusyLimitMs of 300 ms bounds the rows whose boot loader never lets
        // go.
        auto& waits = loader->Waits();
        waits.RestartMs = 20;
        waits.StopMs = 10;
        waits.HidSettleMs = 10;
        waits.PauseMs = 5;
        waits.HidAnswerMs = 300;
        waits.BusyLimitMs = 300;
        return loader;
    }

    QByteArray Received() {
        return QByteArray(reinterpret_cast<const char*>(boot().image().data()),
                          static_cast<qsizetype>(boot().image().size()));
    }

    // Runs the loader to its end, delivering its queued signals on this thread meanwhile.
    void Run(TBoot& loader) {
        // wait(5) polls for the thread's end every 5 ms while processEvents delivers queued
        // signals; 60 seconds is the bound.
        loader.Resume();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!loader.wait(5) && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents();
        ASSERT_TRUE(loader.Finished());
        // Signals emitted just before run returned may still be queued; these two calls deliver
        // them before any expectation is checked.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    void Load(const QByteArray& image) {
        auto loader = MakeBoot(image);
        Run(*loader);
    }

    communication::testing::fake_device_tree tree;
    kvsim::simulated_bus bus;
    kvsim::simulated_reader* reader = nullptr;
    // Declared after bus, so it is destroyed before the bus its reader sits on.
    std::unique_ptr<kvsim::pty_reader> line;
    std::string readerPath;
    QTemporaryDir dir;
    QObject receiver;
    QStringList log;
    QStringList timeline;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

// The name generator gives the suffixes Com and Hid instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Channels, Loader, ::testing::Values(Channel::Com, Channel::Hid),
                         [](const auto& info) { return info.param == Channel::Com ? "Com" : "Hid"; });

// Whole images: the boot loader ends up with the file's bytes and the reader back in its
// application. The 70-byte image ends with a short block that completes the image (stop).
TEST_P(Loader, ImageArrivesWhole) {
    // 1000 bytes make 31 full blocks and one of 8 bytes, numbered 0 to 31. Only the 64-byte image
    // logs EndOfImage: its last full block is accepted and the next pass finds the end. The images
    // with a short final block end on the boot loader's stop instead.
    const struct {
        int size;
        std::vector<std::uint16_t> blocks;
        QStringList transfer; // log lines between "Ждите..." and the switch back
    } cases[] = {
        {64, {0, 1}, {EndOfImage}},
        {70, {0, 1, 2}, {}},
        {1, {0}, {}},
        {1000, Blocks(0, 32), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        FreshReader();
        const auto image = Image(c.size);
        Load(image);
        EXPECT_EQ(boot().blocks_written(), c.blocks);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(boot().image().data()),
                             static_cast<qsizetype>(boot().image().size())),
                  image);
        // Per case: the enter lines, the wait line, the transfer lines, then ToApp and the four
        // completion lines.
        EXPECT_EQ(log, QStringList({ToBoot, InBoot, Wait}) + c.transfer + (ToApp + Completion));
        EXPECT_FALSE(boot().in_boot);
    }
}

// Log lines and progress reach one receiver in the order they were produced.
TEST_P(Loader, LogAndProgressInProductionOrder) {
    // 0/64 starts the bar after InBoot. Each block then reports its offset with -1, and 0/0 clears
    // the bar before the switch back.
    Load(Image(64));
    EXPECT_EQ(timeline,
              QStringList({ToBoot, InBoot, "0/64", Wait, "0/-1", "32/-1", EndOfImage, "0/0", ToApp}) +
                  Completion);
}

TEST_P(Loader, ReaderAlreadyInItsBootLoader) {
    // A reader already in its boot loader gets a single 0x0D request and no ToBoot line.
    boot().in_boot = true;
    Load(Image(64));
    EXPECT_EQ(log.mid(0, 2), QStringList({InBoot, Wait}));
    EXPECT_EQ(std::count(commands().begin(), commands().end(), 0x0D), 1);
    EXPECT_EQ(boot().blocks_written(), Blocks(0, 2));
}

// A reader answering its boot loader's "already there" without the error bit is taken as in
// its boot loader too.
TEST_P(Loader, AlreadyInBootAnsweredPlainly) {
    boot().conflict_as_error = false;
    boot().in_boot = true;
    Load(Image(64));
    EXPECT_EQ(log.first(), InBoot);
    EXPECT_TRUE(log.contains(Wait));
    EXPECT_EQ(boot().blocks_written(), Blocks(0, 2));
}

TEST_P(Loader, NoAnswerToEnterBoot) {
    // Over COM the switch back is logged as failed without a second request. Over USB a timeout
    // line precedes each failure and 0x0E goes out. Progress is cleared but never started.
    reader->faults().silent = true;
    Load(Image(64));
    const QString noAnswer = QStringLiteral("Не получен вовремя ответ");
    if (IsCom()) {
        // The loader stops itself: the switch back is not even sent.
        EXPECT_EQ(log, QStringList({BootFailed, NoAnswerReason, ToApp, AppFailed, NoAnswerReason}));
        EXPECT_EQ(commands(), std::vector<std::uint8_t>{0x0D});
    } else {
        EXPECT_EQ(log,
                  QStringList({noAnswer, BootFailed, NoAnswerReason, noAnswer, AppFailed, NoAnswerReason}));
        EXPECT_EQ(commands(), (std::vector<std::uint8_t>{0x0D, 0x0E}));
    }
    EXPECT_TRUE(boot().blocks_written().empty());
    EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));
}

// Refused with "ERROR DEVICE": over COM the reader is sent back to its application, which
// is no finished update; over USB any error answer counts as "in the boot loader", and the
// first block meets the application's short refusal.
TEST_P(Loader, EnterBootRefused) {
    boot().refuse_enter = pb::error_device;
    Load(Image(64));
    if (IsCom())
        EXPECT_EQ(log, QStringList({QStringLiteral("Программа находится в App")}));
    else
        EXPECT_EQ(log, QStringList({Wait, QStringLiteral("Неверная длина ответа")}));
    EXPECT_TRUE(boot().blocks_written().empty());
    EXPECT_FALSE(log.contains(Completion[2]));
}

TEST_P(Loader, WrongAnswerLengthEndsInBoot) {
    // Block answers of the wrong length stop the transfer at the first block: one block request,
    // no switch back.
    pb::answer_blocks_short(*reader);
    Load(Image(64));
    EXPECT_EQ(log, QStringList({ToBoot, InBoot, Wait, QStringLiteral("Неверная длина ответа")}));
    EXPECT_EQ(std::count(commands().begin(), commands().end(), 11), 1);
    EXPECT_FALSE(Sent(0x0E)) << "the reader stays in its boot loader";
    EXPECT_TRUE(boot().in_boot);
}

// Error answers: statuses 3, 8, 10 and 11 send the same block again, at most three times in
// a row; statuses 1, 2 and unknown ones end the transfer. Either way an unfinished image
// leaves the reader in its boot loader.
TEST_P(Loader, ErrorAnswers) {
    // The scripted answers meet the blocks from at onward. In the row of tries per block, block 0
    // is refused twice and then taken, which resets the count. Block 1 may then be refused twice
    // before being taken, giving 0,0,0,1,1,1,2 for a 96-byte image of three blocks.
    const Answer cs = Answer::refuse(pb::error_cs_block);
    const struct {
        const char* name;
        int size;
        std::uint16_t at;
        std::vector<Answer> answers;
        QStringList logTail;
        std::vector<std::uint16_t> blocks;
        bool finished;
    } cases[] = {
        {"ERROR CS BLOCK three times",
         96,
         1,
         {cs, cs, cs},
         {"ERROR CS BLOCK", "ERROR CS BLOCK", "ERROR CS BLOCK", "Ошибка передачи блока N 1"},
         {0, 1, 1, 1},
         false},
        {"retried statuses",
         96,
         1,
         {Answer::refuse(pb::error_not_in_boot), Answer::refuse(pb::error_decode_block)},
         {"ERROR BLOCK GOING IN BOOT", "ERROR DECODE BLOCK", EndOfImage},
         {0, 1, 1, 1, 2},
         true},
        {"tries count per block",
         96,
         0,
         {cs, cs, Answer::mode(pb::status_accepted, 1), Answer::refuse(pb::error_num_block), cs},
         {"ERROR CS BLOCK", "ERROR CS BLOCK", "ERROR NUM BLOCK", "ERROR CS BLOCK", EndOfImage},
         {0, 0, 0, 1, 1, 1, 2},
         true},
        {"final short block sent again", 70, 2, {cs}, {"ERROR CS BLOCK"}, {0, 1, 2, 2}, true},
        {"final full block sent again", 64, 1, {cs}, {"ERROR CS BLOCK", EndOfImage}, {0, 1, 1}, true},
        {"ERROR MODEL", 96, 0, {Answer::refuse(pb::error_model)}, {"ERROR MODEL"}, {0}, false},
        {"ERROR DEVICE", 96, 2, {Answer::refuse(pb::error_device)}, {"ERROR DEVICE"}, {0, 1, 2}, false},
        {"unknown error", 96, 1, {Answer::refuse(0x20)}, {"Неизвестная ошибка"}, {0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshReader();
        pb::answer_from_block(boot(), c.at, {});
        boot().script.insert(boot().script.end(), c.answers.begin(), c.answers.end());
        const auto image = Image(c.size);
        Load(image);
        const QStringList head{ToBoot, InBoot, Wait};
        // An unfinished row's log ends with its last error line: no switch back is tried.
        EXPECT_EQ(log, c.finished ? head + c.logTail + (ToApp + Completion) : head + c.logTail);
        EXPECT_EQ(boot().blocks_written(), c.blocks);
        // A finished image takes the reader out of its boot loader; an unfinished one keeps it
        // there.
        EXPECT_EQ(boot().in_boot, !c.finished);
        if (c.finished) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(boot().image().data()),
                                 static_cast<qsizetype>(boot().image().size())),
                      image);
        }
    }
}

// A pause asked for block 5: the loader asks to resume and follows the block it names.
TEST_P(Loader, PauseAndResume) {
    // 256 bytes are blocks 0 to 7, and block 5 is answered with a pause. Resumed at 6, block 5 is
    // not sent again; resumed at 5, it is. Resumed at 7, the numbers are out of step. Pause,
    // pause, stop uses up all three resume requests.
    const Answer pause = Answer::mode(pb::status_pause, 5);
    const struct {
        const char* name;
        std::vector<Answer> answers;
        QStringList logTail;
        std::vector<std::uint16_t> blocks;
        int resumes;
        bool finished;
    } cases[] = {
        {"resume names block 6",
         {pause, Answer::mode(pb::status_resumed, 6)},
         {EndOfImage},
         Blocks(0, 8),
         1,
         true},
        {"resume names block 5 again",
         {pause, Answer::mode(pb::status_resumed, 5)},
         {EndOfImage},
         Blocks(0, 6) + Blocks(5, 8),
         1,
         true},
        {"not resumed at first",
         {pause, Answer::mode(pb::status_pause, 5), Answer::mode(pb::status_resumed, 6)},
         {EndOfImage},
         Blocks(0, 8),
         2,
         true},
        {"resume names block 7",
         {pause, Answer::mode(pb::status_resumed, 7)},
         {"Ошибка синхронизации номеров блоков"},
         Blocks(0, 6),
         1,
         false},
        {"never resumed",
         {pause, Answer::mode(pb::status_pause, 5), Answer::mode(pb::status_pause, 5),
          Answer::mode(pb::status_stop, 5)},
         {"Ошибка восстановления после паузы для блока N 5"},
         Blocks(0, 6),
         3,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshReader();
        pb::answer_from_block(boot(), 5, {});
        boot().script.insert(boot().script.end(), c.answers.begin(), c.answers.end());
        Load(Image(256));
        const QStringList head{ToBoot, InBoot, Wait, "Запросил паузу для блока N 5"};
        EXPECT_EQ(log, c.finished ? head + c.logTail + (ToApp + Completion) : head + c.logTail);
        EXPECT_EQ(boot().blocks_written(), c.blocks);
        EXPECT_EQ(std::count(commands().begin(), commands().end(), 0x0C), c.resumes);
        EXPECT_EQ(boot().in_boot, !c.finished);
    }
}

// Asked to stop in the middle of the image, the loader stops between blocks and leaves the
// reader in its boot loader so that the update can be repeated.
TEST_P(Loader, TerminatedInTheMiddle) {
    // This receiver replaces MakeBoot's progress receiver. It runs only while Run processes
    // events, so the loader has sent further blocks by the time it sees offset 640, block 20.
    auto loader = MakeBoot(Image(32 * 4000));
    TBoot* self = loader.get();
    QObject stopper;
    self->SetSetPrgProc(&stopper, [self](std::int64_t cnt, std::int64_t total) {
        if (total < 0 && cnt >= 32 * 20)
            self->Terminate();
    });
    Run(*loader);
    EXPECT_TRUE(loader->Terminated());
    EXPECT_EQ(log, QStringList({ToBoot, InBoot, Wait}));
    // At least blocks 0 to 20, and short of the whole 4000.
    EXPECT_GE(boot().blocks_written().size(), 21u);
    EXPECT_LT(boot().blocks_written().size(), 4000u);
    EXPECT_FALSE(Sent(0x0E));
    EXPECT_TRUE(boot().in_boot);
}

// A stop asked for during the wait for the reader to restart ends the wait.
TEST_P(Loader, TerminatedWhileTheReaderRestarts) {
    // A ten-minute restart wait would outlast Run's 60-second bound unless Terminate wakes the
    // Sleep.
    auto loader = MakeBoot(Image(64));
    loader->Waits().RestartMs = 600000;
    TBoot* self = loader.get();
    QObject stopper;
    self->Setmemo(&stopper, [self](const QString& line) {
        if (line == ToBoot)
            self->Terminate();
    });
    Run(*loader);
    EXPECT_TRUE(boot().blocks_written().empty());
    EXPECT_EQ(std::count(commands().begin(), commands().end(), 0x0D), 1);
}

// Without Setstr, Execute returns before logging or touching the reader.
TEST_P(Loader, NoFirmwareFileDoesNothing) {
    TBoot loader(true, IsCom());
    loader.Setmemo(&receiver, [this](const QString& line) { log << line; });
    Run(loader);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(commands().empty());
}

// Hostile image files: the loader takes only a regular file of 1 to 65536 blocks and finds
// out before anything reaches the reader. Each file goes through the opening the window and
// kvcfg use; a refused one, opened plainly as a careless caller would, goes to the loader too.
TEST_P(Loader, HostileImages) {
    // Each row gives how the file is made, what KvOpenBootImage says of it, and the loader's
    // single line when it gets the file anyway.
    const QString fifo = dir.filePath(QStringLiteral("fifo.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.bin"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString noAccess = QStringLiteral("Ошибка доступа к файлу");
    const auto in = [this](const char* name) { return dir.filePath(QLatin1String(name)); };
    const struct Row {
        const char* name;
        QString path;
        qint64 size; // written with this many bytes unless negative
        TKvBootImageFault fault;
        QString refusal; // the loader's only log line for the plainly opened file
    } rows[] = {
        {"missing", in("missing.bin"), -1, TKvBootImageFault::Missing, noAccess},
        {"directory", folder, -1, TKvBootImageFault::NotAFile, noAccess},
        {"FIFO", fifo, -1, TKvBootImageFault::NotAFile,
         QStringLiteral("Файл прошивки не является обычным файлом")},
        {"device", QStringLiteral("/dev/zero"), -1, TKvBootImageFault::NotAFile,
         QStringLiteral("Файл прошивки не является обычным файлом")},
        {"empty", in("empty.bin"), 0, TKvBootImageFault::Empty, QStringLiteral("Файл прошивки пуст")},
        {"one byte", in("one.bin"), 1, TKvBootImageFault::None, {}},
        {"exactly 65536 blocks", in("max.bin"), KvBootMaxImageSize, TKvBootImageFault::None, {}},
        {"one byte more", in("over.bin"), KvBootMaxImageSize + 1, TKvBootImageFault::TooLarge,
         QStringLiteral("Файл прошивки больше 2097152 байт (65536 блоков по 32 байта)")},
        {"unreadable", in("locked.bin"), 64, TKvBootImageFault::Unreadable, noAccess},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool locked = row.fault == TKvBootImageFault::Unreadable;
        // Permissions do not stop root, so the unreadable row cannot fail there.
        if (locked && ::geteuid() == 0) {
            std::printf("[ SKIPPED  ] unreadable image: root reads every file\n");
            continue;
        }
        // The block numbering is the channel's no matter: the longest image goes over one only.
        if (row.size == KvBootMaxImageSize && !IsCom())
            continue;
        FreshReader();
        const QString& path = row.path;
        // A negative size gives no content, and the file is then not written at all.
        const QByteArray content = Image(static_cast<int>(std::max<qint64>(row.size, 0)));
        if (row.size >= 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        if (locked) {
            // All permission bits are cleared, so opening fails for any user but root.
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
        }

        std::unique_ptr<QIODevice> image;
        // The row's fault must come back, with a device only when the fault is None.
        EXPECT_EQ(KvOpenBootImage(path, image), row.fault);
        if (row.fault == TKvBootImageFault::None) {
            ASSERT_TRUE(image);
            auto loader = MakeBoot(std::move(image));
            Run(*loader);
            EXPECT_EQ(Received(), content);
            // The last block is (size - 1) / 32: 0 for one byte, and 65535 for the largest image,
            // which still fits the 16-bit number.
            const auto last = static_cast<std::uint16_t>((content.size() - 1) / 32);
            ASSERT_FALSE(boot().blocks_written().empty());
            EXPECT_EQ(boot().blocks_written().back(), last);
            // Together with the last number, this shows each block went out once, with none
            // resent.
            EXPECT_EQ(boot().blocks_written().size(), last + 1u);
            // The last four lines are Completion, the empty line included.
            EXPECT_EQ(log.mid(log.size() - 4), Completion);
            continue;
        }
        EXPECT_FALSE(image);
        // A FIFO opened for writing too does not wait for a writer.
        auto plain = std::make_unique<QFile>(path);
        // The result is ignored: a path that cannot be opened still goes to the loader, which must
        // refuse it with one line.
        [[maybe_unused]] const bool opened =
            plain->open(path == fifo ? QIODevice::ReadWrite : QIODevice::ReadOnly);
        auto loader = MakeBoot(std::move(plain));
        Run(*loader);
        // The refusal is the loader's only line; no port was opened and no progress started.
        EXPECT_EQ(log, QStringList{row.refusal});
        EXPECT_TRUE(commands().empty()) << "nothing reached the reader";
        EXPECT_TRUE(progress.empty());
    }
}

// Faulty boot loaders: an answer spoilt on the way counts as none and its block goes again, at
// most three times in a row; a boot loader that stays busy is given up within a bounded time.
// Only a loader that got every block through reports the update finished.
TEST_P(Loader, FaultyBootLoaders) {
    using Reply = kvsim::simulated_reader::reply;
    std::vector<std::uint16_t> taken;
    // The boot loader's block handler replaced: blocks are taken and answered "accepted"; the
    // answers `spoil` picks by their count spoil a CRC on the way.
    const auto spoilBlockAnswers = [&](bool dataCrc, std::function<bool(int)> spoil) {
        // Replaces the boot loader's block handler. Each call sets the chosen CRC fault for that
        // answer from spoil, counting answers from 0, records the block index, and answers
        // accepted, naming the next block.
        reader->on(KvBootCmd::Block, false, [&taken, r = reader, dataCrc, spoil, n = 0](auto& m) mutable {
            (dataCrc ? r->faults().corrupt_data_crc : r->faults().corrupt_frame_crc) = spoil(n++);
            const std::uint16_t index = m.take_u16();
            taken.push_back(index);
            const auto next = static_cast<std::uint16_t>(index + 1);
            return Reply::ok(
                {pb::status_accepted, static_cast<std::uint8_t>(next), static_cast<std::uint8_t>(next >> 8)});
        });
    };
    const auto always = [](int) { return true; };
    const QString blockFailed = QStringLiteral("Ошибка передачи блока N 0");
    const QString stillBusy = QStringLiteral("Ошибка восстановления после паузы для блока N 0");
    // Spoiling answer 1, the first answer for block 1 of the 64-byte image, sends that block
    // again, so the handler takes 0, 1, 1 and the update finishes. Spoiling every block answer
    // uses all three tries on block 0. With every answer spoilt, even the enter request fails and
    // no block is sent.
    const struct Row {
        const char* name;
        std::function<void()> arrange;
        QString lastLine;
        int blocksSent; // -1: several
        bool finished;
    } rows[] = {
        {"every answer spoilt", [&] { reader->faults().corrupt_frame_crc = true; }, BadAnswerReason, 0,
         false},
        {"every block answer's frame CRC spoilt", [&] { spoilBlockAnswers(false, always); }, blockFailed, 3,
         false},
        {"every block answer's data CRC spoilt", [&] { spoilBlockAnswers(true, always); }, blockFailed, 3,
         false},
        {"one block answer spoilt", [&] { spoilBlockAnswers(false, [](int n) { return n == 1; }); },
         Completion.last(), 3, true},
        {"busy forever", [&] { boot().busy_forever = true; }, stillBusy, 1, false},
        {"paused and resumed at the same block forever",
         [&] {
             // Pause and resume at block 0 alternate far longer than any run. tries resets with
             // each answer, so only the busy limit ends this row.
             pb::answer_from_block(boot(), 0, {});
             for (int n = 0; n < 100000; ++n) {
                 boot().script.push_back(Answer::mode(pb::status_pause, 0));
                 boot().script.push_back(Answer::mode(pb::status_resumed, 0));
             }
         },
         stillBusy, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FreshReader();
        // taken is shared with the handler installed for the previous row, hence cleared.
        taken.clear();
        {
            auto hold = bus.hold();
            row.arrange();
        }
        QElapsedTimer timer;
        timer.start();
        Load(Image(64));
        // 20 seconds is far above BusyLimitMs and the shortened answer waits, and well below Run's
        // bound.
        EXPECT_LT(timer.elapsed(), 20000) << "a faulty boot loader holds the loader only so long";
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), row.lastLine);
        EXPECT_EQ(log.contains(Done), row.finished);
        // Counted from what the simulated reader saw, spoilt answers included.
        const auto sent = std::count(commands().begin(), commands().end(), KvBootCmd::Block);
        if (row.blocksSent >= 0) {
            EXPECT_EQ(sent, row.blocksSent);
        } else {
            EXPECT_GT(sent, 3) << "the boot loader was waited for through several pauses";
        }
        if (row.finished) {
            EXPECT_EQ(taken, (std::vector<std::uint16_t>{0, 1, 1}));
        } else if (sent > 0) {
            // Only where a block went out can a partial image exist.
            EXPECT_TRUE(boot().in_boot) << "an unfinished image leaves the reader in its boot loader";
        }
    }
}

// A channel that cannot be opened ends the update before anything is sent.
TEST_P(Loader, ChannelThatCannotBeOpened) {
    // Over COM the opening failure ends the run after one reason line. Over USB, entering and
    // leaving the boot loader each look for the reader and fail to open it. With only the keyboard
    // the line names no path; with a node whose target is absent, it names that node's path.
    const QString openFailed = QStringLiteral("Ошибка открытия порта ");
    if (IsCom()) {
        auto loader = MakeBoot(Image(64));
        loader->SetHidSerial(QStringLiteral("/dev/kv-no-such-port"));
        Run(*loader);
        EXPECT_EQ(log, QStringList({openFailed + QStringLiteral("/dev/kv-no-such-port"), CannotOpenReason}));
    } else {
        struct Row {
            const char* name;
            bool reader;
        };
        for (const Row row : {Row{"only a keyboard", false}, Row{"a reader node without its device", true}}) {
            SCOPED_TRACE(row.name);
            log.clear();
            communication::testing::fake_device_tree other;
            communication::testing::fake_hid_node keyboard;
            keyboard.usb_product = "KV USB KEYBOARD";
            other.add_hidraw(keyboard);
            communication::testing::fake_hid_node gone;
            gone.node_target = dir.filePath(QStringLiteral("unplugged")).toStdString();
            const std::string path = row.reader ? other.add_hidraw(gone) : std::string();
            auto loader = MakeBoot(Image(64));
            Run(*loader);
            const QString line = openFailed + QString::fromStdString(path);
            EXPECT_EQ(log, QStringList({line, CannotOpenReason, line, CannotOpenReason}))
                << "entering, then leaving the boot loader";
        }
    }
    EXPECT_TRUE(commands().empty());
}

TEST_P(Loader, FreesItselfWhenAsked) {
    // QPointer turns null once deleteLater has run. processEvents on this thread runs it, because
    // the loader object belongs to this thread.
    QPointer<TBoot> loader = MakeBoot(Image(64)).release();
    loader->SetFreeOnTerminate(true);
    loader->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The 5 ms limit lets the loop notice the deletion soon after it happens.
    while (loader && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(loader.isNull());
    // The self-freeing loader still completed the update before it went.
    EXPECT_EQ(boot().blocks_written(), Blocks(0, 2));
}

// The loader takes over the link's own channel and leaves it closed; the link reopens it.
TEST_P(Loader, UsesTheLinksChannel) {
    TKvReaderConfigBase link;
    link.SetConType(IsCom() ? TConType::CtCom : TConType::CtUsb);
    link.SetComAdr(Address());
    link.SethidSerial(QString::fromStdString(IsCom() ? line->path() : readerPath));
    link.Waits().HidReadMs = 300;
    THidBlock answer;
    // A positive length means the link got an answer over its opened channel.
    ASSERT_GT(link.RdrTransceive(0x0F, {}, answer), 0);
    communication::basic_connection* channel = IsCom() ? link.ComDev() : link.HidDev();

    // The loader is given the link's devices, uses the same one, and closes it. Over USB it
    // records the path of the reader it found. The second exchange shows the link reopening its
    // channel.
    auto loader = MakeBoot(Image(64));
    loader->SetComDev(link.ComDev());
    loader->SetHidDev(link.HidDev());
    Run(*loader);
    EXPECT_EQ(boot().blocks_written(), Blocks(0, 2));
    EXPECT_FALSE(channel->is_open());
    if (!IsCom()) {
        EXPECT_EQ(loader->HidSerial().toStdString(), readerPath);
    }
    EXPECT_GT(link.RdrTransceive(0x0F, {}, answer), 0);
}

// The link's port open on another line is closed; the loader opens the named one itself.
TEST_P(Loader, LinksPortOnAnotherLine) {
    if (!IsCom())
        GTEST_SKIP() << "a USB reader is found, not named";
    // A second simulated bus on its own pseudo-terminal: the link's COM port opens there, while
    // the loader's serial names the fixture's line.
    kvsim::simulated_bus otherBus;
    otherBus.attach(Address());
    kvsim::pty_reader otherLine(otherBus);
    TKvReaderConfigBase link;
    link.SetConType(TConType::CtCom);
    link.SetComAdr(Address());
    link.SethidSerial(QString::fromStdString(otherLine.path()));
    THidBlock answer;
    // The link's port is open on the other line before the loader starts.
    ASSERT_GT(link.RdrTransceive(0x0F, {}, answer), 0);

    auto loader = MakeBoot(Image(64));
    loader->SetComDev(link.ComDev());
    Run(*loader);
    // The link's device ends closed but still names the other line, and the other reader saw only
    // the link's exchange, so the loader used a port of its own.
    EXPECT_FALSE(link.ComDev()->is_open());
    EXPECT_EQ(link.ComDev()->name(), otherLine.path());
    EXPECT_EQ(boot().blocks_written(), Blocks(0, 2));
    auto hold = otherBus.hold();
    EXPECT_EQ(otherBus.reader(Address()).commands_seen(), std::vector<std::uint8_t>{0x0F});
}

// The loader's frames go into the program's capture, each block with its number.
TEST_P(Loader, FramesInTheTraceWithTheirBlockNumbers) {
    if (kv::testing::tshark_path().empty())
        GTEST_SKIP() << "tshark is not installed";
    const std::string capture = kv::testing::scratch_capture(IsCom() ? "boot-com.pcapng" : "boot-hid.pcapng");
    // Captures the frames while a 70-byte image, blocks 0 to 2, goes in. tshark then lists the
    // block requests with block number, transport and status, with one transport value per
    // channel, and finds no rejected frame.
    KvStartFrameTrace(capture, false);
    Load(Image(70));
    KvStopFrameTrace();
    const std::string transport = IsCom() ? "1" : "2";
    using rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(
        kv::testing::tshark_rows(capture, {"kvbus.boot.block", "kvbus.transport", "kvbus.status"},
                                 "kvbus.command == \"boot_write_block\" && kvbus.direction == \"to reader\""),
        (rows{{"0", transport, "accepted"}, {"1", transport, "accepted"}, {"2", transport, "accepted"}}));
    EXPECT_EQ(kv::testing::tshark_rows(capture, {"kvbus.command"}, "kvbus.rejected == 1"), rows{});
}

} // namespace
