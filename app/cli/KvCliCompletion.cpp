/*
 * Builds kvcfg's bash completion script from the command table: each command's name,
 * first-argument words and options, plus the global options.
 */
#include "KvCliCompletion.h"

#include "BashCompletion.h"
#include "KvCliCommands.h"

namespace {

std::vector<TCompletionOption> Options(const std::vector<TKvCliOption>& options) {
    std::vector<TCompletionOption> out;
    for (const TKvCliOption& o : options)
        out.push_back(CompletionOption(o));
    return out;
}

} // namespace

int KvCliPrintCompletion(const QStringList& args, TKvCliContext& ctx) {
    // Only the exact list {"bash"} is accepted; no argument, another shell or extra words give a
    // usage error.
    if (args != QStringList{QStringLiteral("bash")})
        return ctx.Fail(KvCliUsage, QStringLiteral("--completion takes one shell: bash"));
    std::vector<TCompletionCommand> commands;
    for (const TKvCliCommand& c : KvCliCommandTable())
        commands.push_back({c.name, c.actions, Options(c.options)});
    ctx.out << BashCompletionScript(QStringLiteral("kvcfg"), Options(KvCliGlobalOptions()), commands);
    ctx.out.flush();
    return KvCliOk;
}
