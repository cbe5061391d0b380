// Whatever a server may answer: the input is the whole response, status line, head and body, sent over loopback
// and read by the recorder's stream the way a recording reads it.

#include "fuzz/FuzzRequire.h"
#include "fuzz/LoopbackResponder.h"
#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "recorder/HttpStream.h"
#include "recorder/RecorderOptions.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// One server for the whole run: starting one per input would cost more than the request itself.
LoopbackResponder* g_server = nullptr;
std::string g_url;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The request must reach the loopback server, never a proxy from the environment.
    ::setenv("no_proxy", "*", 1);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_server = new LoopbackResponder();
    g_url = "http://127.0.0.1:" + std::to_string(g_server->Port()) + "/stream.mp3";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string response(reinterpret_cast<const char*>(data), size);
    g_server->SetResponse(response);

    RecorderOptions options;
    options.failureWait = std::chrono::milliseconds(0);
    options.connectTimeout = std::chrono::seconds(5);
    // The server always closes after the last byte; a stall here would be a reader that misses the end.
    options.stallTimeout = std::chrono::seconds(5);
    // Small, uneven reads make the stream pause and resume within libcurl's deliveries.
    const std::size_t readSize = size % 61 + 1;
    std::string body;
    try {
        CHttpStream stream(StationUrl::Parse(g_url), options, readSize);
        stream.Send();
        // Any number may come back ("HTTP/23456789" reads as 3456789); the recorder only compares it with 200.
        static_cast<void>(stream.StatusCode());
        std::vector<char> buffer(readSize);
        for (;;) {
            const std::size_t got = stream.Read(buffer.data(), buffer.size());
            Require(got <= buffer.size(), "a read never reports more than the buffer holds");
            if (got == 0) {
                break;
            }
            body.append(buffer.data(), got);
            Require(body.size() <= response.size(), "the body is never longer than the response");
        }
    } catch (const CRecorderFailure&) {
        // Any failure of the transfer is the recorder's ordinary failure path.
    }
    // libcurl is asked not to decode content, so apart from de-chunking the body is bytes of the response as sent.
    std::string lowered = response;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (lowered.find("chunked") == std::string::npos) {
        Require(response.find(body) != std::string::npos, "the body is a run of the response's own bytes");
    }
    return 0;
}
