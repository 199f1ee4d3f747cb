// The commands of kvcfg. Each command file holds its command's name, options, usage and help
// beside the code that runs it; the runner parses the line against them.
#pragma once

#include "KvCliArgs.h"
#include "KvCliContext.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TKvCliCommand {
    // "read"; two words ("sdk endpoints") for a sub-command whose options differ from its command's.
    QString name;
    // Its line in kvcfg's list of commands; empty for a sub-command.
    QString summary;
    // Printed by --help, and after a usage error.
    QString help;
    std::vector<TKvCliOption> options;
    int positionals = 0;
    // Runs the command with its parsed line; returns the exit status.
    int (*run)(const TKvCliArgs& args, TKvCliContext& ctx) = nullptr;
    // Positional arguments that may follow the `positionals` required ones.
    int optionalPositionals = 0;
    // The files and folders the command reads, named on its line; null when it reads none. A
    // capture (--trace) is never written over one of them.
    QStringList (*inputs)(const TKvCliArgs& args) = nullptr;
    // The words its first positional argument may be ("info reboot"); empty when it is free.
    QStringList actions = {};
};

// The command's first positional argument, for `inputs`.
QStringList KvCliFirstPositional(const TKvCliArgs& args);

TKvCliCommand KvCliDevicesCommand();
TKvCliCommand KvCliReadCommand();
TKvCliCommand KvCliWriteCommand();
TKvCliCommand KvCliResetCommand();
TKvCliCommand KvCliDiffCommand();
TKvCliCommand KvCliScanCommand();
TKvCliCommand KvCliBackupCommand();
TKvCliCommand KvCliApplyCommand();
TKvCliCommand KvCliRestoreCommand();
TKvCliCommand KvCliFirmwareCommand();
TKvCliCommand KvCliUpgradeCommand();
TKvCliCommand KvCliCardsCommand();
TKvCliCommand KvCliEmitCommand();
TKvCliCommand KvCliFaceCommand();
TKvCliCommand KvCliServiceCommand();
TKvCliCommand KvCliSdkCommand();
TKvCliCommand KvCliSdkEndpointsCommand();
TKvCliCommand KvCliTraceCommand();
TKvCliCommand KvCliSchemaCommand();

// Every command, in the order of kvcfg's list of commands.
std::vector<TKvCliCommand> KvCliCommandTable();
// The options every command takes, before or after its name.
std::vector<TKvCliOption> KvCliGlobalOptions();

// Runs kvcfg with `args` (without the program name).
int KvCliRun(const QStringList& args, TKvCliContext& ctx);
