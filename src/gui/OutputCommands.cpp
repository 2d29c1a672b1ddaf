// The OutPut menu entries that set up where the channels go: COM ports, the network adapter
// and the universe manager (from which the show is compiled).
#include "AdapterDialogs.h"
#include "CMainFrame.h"
#include "ComPortDialogs.h"
#include "Universes.h"
#include "desk/TransportRules.h"
#include "session/Session.h"

#include <QAction>

namespace vxo {

void CMainFrame::connectOutputCommands() {
    command(MenuId::SetupComPorts, &CMainFrame::manageComPorts);
    command(MenuId::SelectSpecificNicCard, &CMainFrame::selectNic);
    command(MenuId::ManageUniverses, &CMainFrame::manageUniverses);
    command(MenuId::LightsAtStop, &CMainFrame::lightsAtStop);
}

void CMainFrame::lightsAtStop() {
    askLightsAtStop(m_session);
}

void CMainFrame::manageComPorts() {
    if (m_session.flags().showMode)
        return;
    ManageComPorts dialog(m_session, this);
    dialog.exec();
}

void CMainFrame::selectNic() {
    if (!haveChannels())
        return;
    SelectNIC dialog(m_session, *m_networkAdapters, this);
    dialog.exec();
}

void CMainFrame::manageUniverses() {
    if (m_session.flags().showMode)
        return;
    Universes dialog(m_session, *m_ftdiDevices, this);
    if (m_showExport)
        dialog.setExportHandler(m_showExport);
    dialog.exec();
}

} // namespace vxo
