// The OutPut menu entries that set up where the channels go: COM ports, the network adapter
// and the universe manager (from which the show is compiled); and the dimming curve designers.
#include "output/OutputMenu.h"

#include "desk/TransportRules.h"
#include "output/AdapterDialogs.h"
#include "output/ComPortDialogs.h"
#include "output/CurveDialogs.h"
#include "output/ExportRunner.h"
#include "output/LiveOutput.h"
#include "output/OutputTrace.h"
#include "output/Universes.h"
#include "session/Session.h"

#include <QAction>

namespace vxo {

namespace {
constexpr std::string_view kDebugFileError = "Failed to Open Debug File";
} // namespace

OutputMenu::OutputMenu(MenuHost& host, const MenuParts& parts)
    : m_host(host), m_session(parts.session), m_files(parts.files), m_live(parts.live) {
    auto command = [this](MenuId id, void (OutputMenu::*run)()) {
        bindCommand(m_host, this, id, [this, run] { (this->*run)(); });
    };
    command(MenuId::SetupComPorts, &OutputMenu::manageComPorts);
    command(MenuId::SelectSpecificNicCard, &OutputMenu::selectNic);
    command(MenuId::ManageUniverses, &OutputMenu::manageUniverses);
    bindCommand(m_host, this, MenuId::LightsAtStop, [this] { askLightsAtStop(m_session); });
    // Output that finds a RENARD_USB adapter missing offers the attached ones in its place.
    m_live.setAdapterChoice([this] { return m_ftdiDevices.get(); },
                            [this]() -> std::optional<std::string> {
                                UsbSerial dialog(*m_ftdiDevices, m_session.prompts(), &m_host.mainWindow());
                                if (dialog.exec() != QDialog::Accepted)
                                    return std::nullopt;
                                return dialog.chosen();
                            });

    command(MenuId::DimmingCurves, &OutputMenu::designDimmingCurve);
    command(MenuId::RgbDimmingCurve, &OutputMenu::designRgbDimmingCurve);
    // The universe manager builds the records from its grid before it asks for the export.
    EffectStore& store = parts.store;
    Progress& progress = parts.progress;
    setShowExport([this, &store, &progress](bool disableDimmingCurves) {
        ExportOptions options;
        options.noCurves = disableDimmingCurves;
        options.buildRecords = false;
        // The export renders every channel again and is refused while the lights are on.
        options.outputActive = m_live.engine().outputActive();
        runExport(&m_host.mainWindow(), m_session, store, progress, options);
    });
}

OutputMenu::~OutputMenu() {
    m_live.setAdapterChoice({}, {});
}

void OutputMenu::refresh() {
    // Greyed rather than silent while there is nothing for it to work on.
    m_host.action(MenuId::SelectSpecificNicCard)->setEnabled(!m_session.channels().empty());
}

void OutputMenu::manageComPorts() {
    if (m_session.flags().showMode)
        return;
    ManageComPorts dialog(m_session, &m_host.mainWindow());
    dialog.exec();
}

void OutputMenu::selectNic() {
    if (!haveChannels(m_session))
        return;
    SelectNIC dialog(m_session, *m_networkAdapters, &m_host.mainWindow());
    dialog.exec();
}

void OutputMenu::manageUniverses() {
    if (m_session.flags().showMode)
        return;
    Universes dialog(m_session, *m_ftdiDevices, &m_host.mainWindow());
    if (m_showExport)
        dialog.setExportHandler(m_showExport);
    // The same trace `vxo-cli play --trace` writes, kept open across the dialog until unticked.
    OutputTrace& trace = m_live.engine().trace();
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

void OutputMenu::designDimmingCurve() {
    if (m_session.flags().showMode)
        return;
    DimmingCurveDesign design(m_session.homeSubfolder("DimmingCurves"), m_session.prompts(), m_files);
    DimmingCurve(design, &m_host.mainWindow()).exec();
}

void OutputMenu::designRgbDimmingCurve() {
    if (m_session.flags().showMode)
        return;
    RgbDimmingCurveModel model(m_session.homeFolder(), m_session.prompts(), m_files);
    RGB_DimmingCurve(model, &m_host.mainWindow()).exec();
}

} // namespace vxo
