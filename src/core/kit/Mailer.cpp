/*
 * Sends one mail with libcurl's SMTP client. The port chooses TLS from the start or TLS when
 * offered, and the envelope gets the sender and a single recipient. A MIME body is built from a
 * quoted-printable text part and an optional base64 attachment. Each libcurl object is held by a
 * unique_ptr, so every early return frees them.
 */
#include "kit/Mailer.h"

#include "kit/Curl.h"

#include <algorithm>
#include <ctime>
#include <memory>

namespace vxo {

namespace {

// Envelope and header addresses need angle brackets: "me@host" becomes "<me@host>". An address
// already starting with '<' is kept as it is.
std::string angled(const std::string& address) {
    return address.starts_with('<') ? address : "<" + address + ">";
}

// Local time with a numeric zone offset, the form a Date header uses. localtime_r avoids the
// shared static buffer of localtime.
std::string dateHeader() {
    char buf[64];
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S %z", &local);
    return buf;
}

} // namespace

std::expected<void, std::string> CurlMailer::send(const MailAccount& account, const Mail& mail) {
    // Checked before libcurl is touched, so incomplete settings never open a connection.
    if (!account.complete())
        return std::unexpected(std::string("the mail settings are incomplete"));
    curlReady();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return std::unexpected(std::string("libcurl could not start"));
    CURL* c = curl.get();
    const bool implicitTls = account.port == 465;
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + account.server + ":" +
                            std::to_string(account.port);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(implicitTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_USERNAME, account.account.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, account.password.c_str());
    // Connecting is capped at 15 seconds even when the time-out for the whole send is longer.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(m_timeout, 15L));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, m_timeout);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const std::string from = angled(account.from);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    // The recipient list must outlive curl_easy_perform; the unique_ptr frees it on every return.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcpt(
        curl_slist_append(nullptr, angled(account.to).c_str()), curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

    // Headers, the text part and the attachment through libcurl's MIME builder.
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Date: " + dateHeader()).c_str());
    headers = curl_slist_append(headers, ("From: " + from).c_str());
    headers = curl_slist_append(headers, ("To: " + angled(account.to)).c_str());
    headers = curl_slist_append(headers, ("Subject: " + mail.subject).c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(curl_mime_init(c), curl_mime_free);
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, mail.text.data(), mail.text.size());
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    if (mail.attachment) {
        curl_mimepart* file = curl_mime_addpart(mime.get());
        // A non-OK result ends the send here, before any connection is made.
        if (curl_mime_filedata(file, mail.attachment->c_str()) != CURLE_OK)
            return std::unexpected("the dump " + mail.attachment->filename().string() + " cannot be read");
        curl_mime_type(file, "application/octet-stream");
        curl_mime_encoder(file, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK)
        return std::unexpected("mail to " + account.server + " failed: " + curl_easy_strerror(rc));
    return {};
}

} // namespace vxo
