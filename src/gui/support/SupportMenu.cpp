#include "support/SupportMenu.h"

#include "desk/Application.h"
#include "desk/CrashReports.h"
#include "desk/SupportSettings.h"
#include "desk/UpdateCheck.h"
#include "output/OutputSnapshot.h"
#include "session/Session.h"
#include "support/SupportDialogs.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

#include <fstream>

namespace vxo {

namespace {

// The listing runs on a thread of its own while the window keeps drawing.
class BesideFtp final : public FtpLister {
public:
    BesideFtp(FtpLister& inner, QWidget* parent) : m_inner(inner), m_parent(parent) {}
    std::expected<std::vector<std::string>, FtpError> list(const FtpAccount& account, bool passive) override {
        std::expected<std::vector<std::string>, FtpError> out = std::unexpected(FtpError{});
        runBeside(m_parent, "Asking for a newer version", [&] { out = m_inner.list(account, passive); });
        return out;
    }

private:
    FtpLister& m_inner;
    QWidget* m_parent;
};

class BesideMailer final : public Mailer {
public:
    BesideMailer(Mailer& inner, QWidget* parent) : m_inner(inner), m_parent(parent) {}
    std::expected<void, std::string> send(const MailAccount& account, const Mail& mail) override {
        std::expected<void, std::string> out;
        runBeside(m_parent, "Mailing the crash report", [&] { out = m_inner.send(account, mail); });
        return out;
    }

private:
    Mailer& m_inner;
    QWidget* m_parent;
};

} // namespace

SupportMenu::SupportMenu(Application& app, QWidget* window, const ActionOf& action,
                         std::function<void()> close)
    : m_app(app), m_window(window), m_close(std::move(close)),
      m_log(app.session().homeFolder(), app.session().clock()) {
    auto bind = [this, &action](MenuId id, std::function<void()> run) {
        if (QAction* a = action(id)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, [this, run] {
                if (!m_app.session().flags().showMode)
                    run();
            });
        }
    };
    bind(MenuId::ManualLightTest, [this] { manualOutputTest(); });
    bind(MenuId::TestRs485, [this] { rs485Bench(); });
    bind(MenuId::UpdateCheck, [this] { updateCheck(false); });
}

void SupportMenu::manualOutputTest() {
    Session& s = m_app.session();
    auto snapshot = buildSnapshot(s.document(), s.channels(), s.tables(), {});
    if (!snapshot->readyForTransmission || snapshot->universes.empty()) {
        s.prompts().message(kTestNotConfigured);
        return;
    }
    OutPutTestDialog dialog(m_app, std::move(snapshot), m_window);
    if (dialog.refusal()) {
        s.prompts().message(*dialog.refusal());
        return;
    }
    dialog.exec();
}

void SupportMenu::rs485Bench() {
    const SupportSettings settings = loadSupportSettings();
    RS485Test dialog(settings.benchDevice, settings.benchLocal, m_log, m_window);
    dialog.exec();
}

void SupportMenu::updateCheck(bool silent) {
    const SupportSettings settings = loadSupportSettings();
    Session& s = m_app.session();
    if (!settings.ftp.complete()) {
        if (!silent)
            s.prompts().message(
                "The update check is not set up: FtpHost, FtpAccount and FtpPassword belong in "
                "[Support] of " +
                windowSettingsFile().string());
        return;
    }
    CurlFtpLister curl(silent ? kSilentCheckTimeout : kMenuCheckTimeout);
    BesideFtp ftp(curl, m_window);
    const UpdateOutcome o =
        checkForUpdate(silent ? UpdateMode::Silent : UpdateMode::Menu, settings, ftp, s.prompts());
    if (o.openPage) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(settings.downloadPage)));
        m_close(); // the normal close: unsaved work is asked about, the lights go off
    }
}

void SupportMenu::leftOverReports() {
    const auto folder = m_app.session().homeFolder();
    const auto reports = vxo::leftOverReports(folder);
    const SupportSettings settings = loadSupportSettings();
    if (reports.empty() || !settings.mail.complete())
        return;
    std::string statement;
    {
        std::ifstream in(reports.front());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (statementOf(text).empty()) {
            if (auto given = askCrashStatement(m_window); given && !given->empty()) {
                statement = *given;
                recordStatement(reports.front(), statement);
            }
        }
    }
    CurlMailer curl;
    BesideMailer mailer(curl, m_window);
    const ReportSending r =
        sendLeftOverReports(folder, statement, settings.mail, mailer, m_app.session().prompts());
    if (r.error && !r.declined)
        m_app.session().prompts().message(
            "The crash report could not be mailed; it is kept for the next start.\r\n\r\n" + *r.error);
}

} // namespace vxo
