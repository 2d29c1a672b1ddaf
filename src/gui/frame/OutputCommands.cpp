// The OutPut menu entries that set up where the channels go: COM ports, the network adapter
// and the universe manager (from which the show is compiled).
#include "output/AdapterDialogs.h"
#include "frame/CMainFrame.h"
#include "output/ComPortDialogs.h"
#include "output/LiveOutput.h"
#include "output/Universes.h"
#include "desk/TransportRules.h"
#include "output/OutputTrace.h"
#include "session/Session.h"

#include <QAction>

namespace vxo {

namespace {
constexpr std::string_view kDebugFileError = "Failed to Open Debug File";
} // namespace

void CMainFrame::connectOutputCommands() {
    command(MenuId::SetupComPorts, &CMainFrame::manageComPorts);
    command(MenuId::SelectSpecificNicCard, &CMainFrame::selectNic);
    command(MenuId::ManageUniverses, &CMainFrame::manageUniverses);
    command(MenuId::LightsAtStop, &CMainFrame::lightsAtStop);
    // Output that finds a RENARD_USB adapter missing offers the attached ones in its place.
    m_live->setAdapterChoice([this] { return m_ftdiDevices.get(); },
                             [this]() -> std::optional<std::string> {
                                 UsbSerial dialog(*m_ftdiDevices, m_session.prompts(), this);
                                 if (dialog.exec() != QDialog::Accepted)
                                     return std::nullopt;
                                 return dialog.chosen();
                             });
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
    // The same trace `vxo-cli play --trace` writes, kept open across the dialog until unticked.
    OutputTrace& trace = m_live->engine().trace();
    dialog.setDebugFileHandler(trace.isOpen(), [this, &trace](bool open) {
        if (!open) {
            trace.close();
            return false;
        }
        if (trace.isOpen() || trace.open(m_session.workingFolder() / kOutputTraceFile))
            return true;
        m_session.prompts().message(kDebugFileError);
        return false;
    });
    dialog.exec();
}

} // namespace vxo
