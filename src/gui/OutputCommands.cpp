// The OutPut menu entries: where the channels go (COM ports, the network adapter, the
// universe manager from which the show is compiled) and the dimming curves.
#include "AdapterDialogs.h"
#include "CMainFrame.h"
#include "ComPortDialogs.h"
#include "CurveDialogs.h"
#include "Universes.h"
#include "session/Session.h"

#include <QAction>

namespace vxo {

void CMainFrame::connectOutputCommands() {
    command("SetUp COM Ports", &CMainFrame::manageComPorts);
    command("Select Specific NIC Card", &CMainFrame::selectNic);
    command("Select OutPut Method and Compile for Show", &CMainFrame::manageUniverses);
    command("Dimming Curves", &CMainFrame::designDimmingCurve);
    command("RGB Dimming Curve", &CMainFrame::designRgbDimmingCurve);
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

void CMainFrame::designDimmingCurve() {
    if (m_session.flags().showMode)
        return;
    DimmingCurveDesign design(m_session.homeSubfolder("DimmingCurves"), m_session.prompts(), m_files);
    DimmingCurve(design, this).exec();
}

void CMainFrame::designRgbDimmingCurve() {
    if (m_session.flags().showMode)
        return;
    RgbDimmingCurveModel model(m_session.homeFolder(), m_session.prompts(), m_files);
    RGB_DimmingCurve(model, this).exec();
}

} // namespace vxo
