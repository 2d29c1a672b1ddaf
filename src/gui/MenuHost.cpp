/*
 * Helpers the feature menus share: bindCommand enables an entry and runs its command followed by
 * the host's refresh; haveChannels gates channel commands.
 */
#include "MenuHost.h"

#include "session/Session.h"

#include <QAction>

namespace vxo {

void bindCommand(MenuHost& host, QObject* context, MenuId id, std::function<void()> run) {
    QAction* a = host.action(id);
    a->setEnabled(true);
    // The host is captured by reference, so it must outlive the action; afterCommand runs after
    // every command, so entries and status texts reflect its result.
    QObject::connect(a, &QAction::triggered, context, [&host, run = std::move(run)] {
        run();
        host.afterCommand();
    });
}

bool haveChannels(const Session& session) {
    return !session.flags().showMode && !session.channels().empty();
}

} // namespace vxo
