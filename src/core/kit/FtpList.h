#pragma once

#include <expected>
#include <string>
#include <vector>

namespace vxo {

struct FtpAccount {
    std::string host;
    int port = 21;
    std::string account;
    std::string password;
    bool complete() const { return !host.empty() && !account.empty() && !password.empty(); }
};

enum class FtpFailure {
    Logon,   // host not reached, or the account refused
    Listing, // logged on, but the directory could not be listed
};

struct FtpError {
    FtpFailure failure = FtpFailure::Logon;
    std::string detail; // never carries the password
};

// Lists the file names of the account's start folder (NLST).
class FtpLister {
public:
    virtual ~FtpLister() = default;
    virtual std::expected<std::vector<std::string>, FtpError> list(const FtpAccount& account,
                                                                   bool passive) = 0;
};

// Through libcurl; gives up after the time-out (connection and whole listing).
class CurlFtpLister final : public FtpLister {
public:
    explicit CurlFtpLister(long timeoutSeconds) : m_timeout(timeoutSeconds) {}
    std::expected<std::vector<std::string>, FtpError> list(const FtpAccount& account, bool passive) override;

private:
    long m_timeout;
};

} // namespace vxo
