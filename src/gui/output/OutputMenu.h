#pragma once

#include "MenuHost.h"
#include "output/FtdiDevices.h"
#include "output/NetworkAdapters.h"

#include <QObject>
#include <functional>
#include <memory>

namespace vxo {

// The OutPut entries of the main menu that set up where the channels go (COM ports, the
// network adapter, the universe manager from which the show is compiled, the lights at stop)
// and the dimming curve designers, bound to their actions.
class OutputMenu final : public QObject {
    Q_OBJECT
public:
    OutputMenu(MenuHost& host, const MenuParts& parts);
    // The output outlives the menu: it no longer asks the menu's adapter lists.
    ~OutputMenu() override;
    // Greys the adapter choice while there are no channels.
    void refresh();
    // What "Export Illumination Data - Compiled Data for Show" runs once the universe records
    // are built (the flag: "Disable Dimming Curves in Export"); the button is greyed without it.
    void setShowExport(std::function<void(bool disableDimmingCurves)> compile) {
        m_showExport = std::move(compile);
    }
    // The adapter lists the output dialogs show (the system's by default).
    void setOutputAdapters(std::unique_ptr<FtdiDeviceList> ftdi, std::unique_ptr<NetworkAdapterList> nics) {
        m_ftdiDevices = std::move(ftdi);
        m_networkAdapters = std::move(nics);
    }

private:
    void manageComPorts();
    void selectNic();
    void manageUniverses();
    void designDimmingCurve();
    void designRgbDimmingCurve();

    MenuHost& m_host;
    Session& m_session;
    FileChooser& m_files;
    LiveOutput& m_live;
    std::unique_ptr<FtdiDeviceList> m_ftdiDevices = std::make_unique<LibFtdiDevices>();
    std::unique_ptr<NetworkAdapterList> m_networkAdapters = std::make_unique<SystemNetworkAdapters>();
    std::function<void(bool disableDimmingCurves)> m_showExport;
};

} // namespace vxo
