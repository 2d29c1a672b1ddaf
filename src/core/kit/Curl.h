#pragma once

#include <curl/curl.h>

namespace vxo {

// libcurl's global set-up, once per process, before the first transfer.
inline void curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
}

} // namespace vxo
