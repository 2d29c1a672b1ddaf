// The main window's dimming curve commands and the show export the universe manager runs.
#include "frame/CMainFrame.h"
#include "output/CurveDialogs.h"
#include "output/ExportRunner.h"
#include "output/LiveOutput.h"
#include "session/Session.h"

#include <QAction>

namespace vxo {

void CMainFrame::connectCurveCommands() {
    command(MenuId::DimmingCurves, &CMainFrame::designDimmingCurve);
    command(MenuId::RgbDimmingCurve, &CMainFrame::designRgbDimmingCurve);
    // The universe manager builds the records from its grid before it asks for the export.
    setShowExport([this](bool disableDimmingCurves) {
        ExportOptions options;
        options.noCurves = disableDimmingCurves;
        options.buildRecords = false;
        // The export renders every channel again and is refused while the lights are on.
        options.outputActive = m_live && m_live->engine().outputActive();
        runExport(this, m_session, m_store, m_progress, options);
    });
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
