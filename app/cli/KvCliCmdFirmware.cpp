// firmware: the program's firmware loader, run to its end with its log and a progress bar.
#include "KvCliArgs.h"
#include "KvCliCommands.h"
#include "KvCliConnect.h"
#include "KvCliProgressBar.h"

#include "KvBootImage.h"
#include "KvBootProtocol.h"
#include "KvReaderConfigThreads.h"

#include <QCoreApplication>

#include <memory>

namespace {

// The steps run in order: reject --face, check the image, connect, read whether the boot loader is
// old, and close the link. The loader thread then runs with events pumped, and the result comes
// from its log and whether it was interrupted.
int Firmware(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    if (parsed.Has("--face"))
        return ctx.Fail(KvCliUsage, QStringLiteral("firmware is loaded over USB (--usb) or a line (--com)"));
    // The image is judged before the reader is reached.
    const QString path = parsed.Positionals().front();
    std::unique_ptr<QIODevice> image;
    // A bad image ends with a usage status before any connection is made.
    if (const TKvBootImageFault fault = KvOpenBootImage(path, image); fault != TKvBootImageFault::None)
        return ctx.Fail(
            KvCliUsage,
            QStringLiteral("cannot read the image %1: %2").arg(path, KvBootImageFaultTextEn(fault)));

    TKvCliTarget target;
    int status = KvCliOk;
    auto config = KvCliConnect(parsed, ctx, target, status);
    if (!config)
        return status;
    // A reader with an old boot loader is switched differently; a reader that does not answer
    // here may already sit in its boot loader, which the loader finds out for itself.
    const bool oldBoot = KvCliReadReader(*config) && config->OldBoot();
    const bool isCom = target.kind == TKvCliTarget::Kind::Com;
    // The device path is taken before the reset below, because config is gone afterwards.
    const QString device = config->hidSerial();
    config.reset(); // the loader opens the port itself

    // The loader takes ownership of the image, and gets the line address, the USB device path and
    // the old-boot flag.
    TBoot boot(true, isCom);
    boot.Setstr(std::move(image));
    boot.SetComAdr(target.comAddr);
    boot.SetHidSerial(device);
    boot.SetOldBoot(oldBoot);
    // Both callbacks capture locals by reference and are tied to receiver. All three live on this
    // frame, and callbacks are delivered only while this function pumps events.
    QObject receiver;
    bool done = false;
    boot.Setmemo(&receiver, [&](const QString& line) {
        ctx.out << line << Qt::endl;
        // An exact match with the loader's Done line is the only thing that counts as success.
        if (line == QString::fromUtf8(KvBootText::Done))
            done = true;
    });
    TKvCliProgressBar bar(ctx.err);
    // The bar is drawn on ctx.err only when ctx.progressBar is set.
    if (ctx.progressBar)
        boot.SetSetPrgProc(&receiver, [&](std::int64_t cnt, std::int64_t total) { bar.Update(cnt, total); });
    // Gives the hook the loader before its thread starts.
    if (ctx.prepareBoot)
        ctx.prepareBoot(boot);

    boot.Resume();
    bool stopAsked = false;
    // Polls every 5 ms and pumps events so log lines and progress appear during the transfer. On
    // an interrupt, Terminate is asked only once, and the loop keeps waiting until the thread
    // ends.
    while (!boot.wait(5)) {
        QCoreApplication::processEvents();
        if (ctx.Interrupted() && !stopAsked) {
            boot.Terminate();
            stopAsked = true;
        }
    }
    // Delivers events posted just before the thread ended, so a final Done line is seen before
    // done is tested.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // An interruption wins even when the Done line arrived.
    if (stopAsked)
        return ctx.Fail(KvCliFailed, QStringLiteral("the firmware update was interrupted"));
    if (!done)
        return ctx.Fail(KvCliFailed,
                        QStringLiteral("the firmware update of %1 failed (see the loader's log above)")
                            .arg(KvCliDescribe(target)));
    return KvCliOk;
}

} // namespace

TKvCliCommand KvCliFirmwareCommand() {
    TKvCliCommand command{
        "firmware",
        "load a firmware image through the reader's boot loader",
        QStringLiteral("usage: kvcfg firmware TARGET IMAGE\n"
                       "Loads the firmware image file IMAGE into the reader through its boot loader,\n"
                       "printing the loader's log lines and, on a terminal, a progress bar.\n"
                       "IMAGE must be a regular file of 1 to %1 bytes (%2 blocks of %3);\n"
                       "any other is refused before the reader is reached (status 2).\n"
                       "An interrupt stops the transfer.\n\n")
                .arg(KvBootMaxImageSize)
                .arg(KvBootMaxBlocks)
                .arg(KvBootBlockSize) +
            QLatin1String(KvCliTargetHelp),
        KvCliTargetOptions(),
        1,
        Firmware};
    // Declares IMAGE, the first positional, as the command's input.
    command.inputs = KvCliFirstPositional;
    return command;
}
