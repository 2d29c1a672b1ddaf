// The main window's dimming curve commands.
#include "CMainFrame.h"
#include "CurveDialogs.h"
#include "session/Session.h"

#include <QAction>

namespace vxo {

void CMainFrame::connectOutputCommands() {
    command("Dimming Curves", &CMainFrame::designDimmingCurve);
    command("RGB Dimming Curve", &CMainFrame::designRgbDimmingCurve);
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
