// service: the workstation service, which keeps the tools from a USB reader while it runs.
#include "KvCliArgs.h"
#include "KvCliCommands.h"
#include "KvServiceControl.h"
#include "PlatformServiceControl.h"

#include <array>

namespace {

// Indexed by TServiceState.
constexpr std::array<const char*, 8> StateNames{"not installed", "stopped", "start pending",
                                                "stop pending",  "running", "continue pending",
                                                "pause pending", "paused"};

// Uses the control in ctx.service when one is set; otherwise it makes the platform's control. It
// then queries, stops or starts the workstation service.
int Service(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QString action = parsed.Positionals().front();
    std::shared_ptr<TServiceControl> service = ctx.service;
    if (!service)
        service = MakePlatformServiceControl();

    if (action == QLatin1String("status")) {
        // The state is cast to an index into StateNames, and any value past the table prints as
        // "unknown".
        const auto state = static_cast<std::size_t>(service->QueryState(KvWorkstationServiceName));
        ctx.out << KvWorkstationServiceName << ": "
                << (state < StateNames.size() ? StateNames[state] : "unknown") << Qt::endl;
        return KvCliOk;
    }
    if (action == QLatin1String("stop")) {
        // A failed stop or start ends with KvCliFailed and a message naming the service.
        if (!service->Stop(KvWorkstationServiceName))
            return ctx.Fail(KvCliFailed, QStringLiteral("%1 did not stop").arg(KvWorkstationServiceName));
        return KvCliOk;
    }
    // "start", the last of the command's actions, which the runner checked.
    if (!service->Start(KvWorkstationServiceName))
        return ctx.Fail(KvCliFailed, QStringLiteral("%1 did not start").arg(KvWorkstationServiceName));
    return KvCliOk;
}

} // namespace

TKvCliCommand KvCliServiceCommand() {
    // Takes no options; its one positional is the action.
    TKvCliCommand command{
        "service",
        "workstation service: status, stop, start",
        QStringLiteral("usage: kvcfg service status|stop|start\n"
                       "Shows, stops or starts the workstation service KelvantoWorkstationService.\n"
                       "Stopping and starting need the rights to manage system services.\n"),
        {},
        1,
        Service};
    // The runner checks the action against this list before Service runs.
    command.actions = QStringList{"status", "stop", "start"};
    return command;
}
