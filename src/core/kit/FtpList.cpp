/*
 * Lists a remote FTP folder by name with one blocking libcurl transfer. The write callback gathers
 * the whole NLST reply into a string. A failed transfer is sorted into a logon or a listing error,
 * and a good reply is split into one name per line.
 */
#include "kit/FtpList.h"

#include "kit/Curl.h"

#include <algorithm>
#include <memory>
#include <sstream>

namespace vxo {

namespace {

// libcurl write callback. Returning the full byte count tells libcurl every byte was taken; any
// less would abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

} // namespace

std::expected<std::vector<std::string>, FtpError> CurlFtpLister::list(const FtpAccount& account,
                                                                      bool passive) {
    curlReady();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return std::unexpected(FtpError{FtpFailure::Logon, "libcurl could not start"});
    CURL* c = curl.get();
    // The trailing slash makes libcurl list the folder rather than fetch a file.
    const std::string url = "ftp://" + account.host + ":" + std::to_string(account.port) + "/";
    std::string body;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, account.account.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, account.password.c_str());
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, m_timeout);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, m_timeout);
    curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, m_timeout);
    // This option counts milliseconds, the others seconds. It bounds the wait for the server's
    // connection back in active mode.
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, m_timeout * 1000);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!passive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-"); // active: the server connects back to us
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // Resolving, connecting, a refused login and a malformed reply count as Logon; every other
        // code counts as Listing.
        const bool logon = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT ||
                           rc == CURLE_LOGIN_DENIED || rc == CURLE_REMOTE_ACCESS_DENIED ||
                           rc == CURLE_WEIRD_SERVER_REPLY || rc == CURLE_FTP_WEIRD_SERVER_REPLY;
        return std::unexpected(
            FtpError{logon ? FtpFailure::Logon : FtpFailure::Listing, curl_easy_strerror(rc)});
    }
    std::vector<std::string> names;
    std::istringstream in(body);
    std::string line;
    while (std::getline(in, line)) {
        // Drops the CR of CRLF lines and skips empty lines: "a\r\nb\r\n" gives {"a", "b"}.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.push_back(line);
    }
    return names;
}

} // namespace vxo
