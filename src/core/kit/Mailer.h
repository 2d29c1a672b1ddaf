#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace vxo {

// Where mail goes and who sends it; from the settings file only.
struct MailAccount {
    std::string server;
    int port = 25;
    std::string account;
    std::string password;
    std::string from;
    std::string to;
    // Every field a mail needs is set.
    bool complete() const {
        return !server.empty() && !account.empty() && !password.empty() && !from.empty() && !to.empty();
    }
};

struct Mail {
    std::string subject;
    std::string text;
    std::optional<std::filesystem::path> attachment;
};

// Sends one mail over SMTP (libcurl): TLS when the server offers it (port 465: TLS from the
// start), the account's login when the server asks for one. The error says what failed and
// never carries the password.
class Mailer {
public:
    virtual ~Mailer() = default;
    virtual std::expected<void, std::string> send(const MailAccount& account, const Mail& mail) = 0;
};

class CurlMailer final : public Mailer {
public:
    explicit CurlMailer(long timeoutSeconds = 30) : m_timeout(timeoutSeconds) {}
    std::expected<void, std::string> send(const MailAccount& account, const Mail& mail) override;

private:
    long m_timeout;
};

} // namespace vxo
