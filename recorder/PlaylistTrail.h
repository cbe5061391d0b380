#pragma once

#include "net/RecorderFailure.h"

#include <cstddef>
#include <set>
#include <string>

// The requests and playlists of one attempt to open a station link, and the bounds on them: a playlist that leads
// to one already read, playlists nested more than 3 deep, or more than 25 requests in all (redirects included) end
// the attempt. Without them a playlist that lists itself twenty times costs the station thousands of requests.
// Addresses are canonical (StationUrl::Text).
class PlaylistTrail final {
public:
    // The playlists themselves made the attempt give up: no further entry of any of them is tried.
    class Exceeded : public CRecorderFailure {
    public:
        using CRecorderFailure::CRecorderFailure;
    };

    static constexpr int kMaxDepth = 3;
    static constexpr std::size_t kMaxRequests = 25;

    // Counts a request for url about to be made; throws Exceeded when url is a playlist already read in this
    // attempt, or when the attempt has made all its requests.
    void Request(const std::string& url);
    // The answer to requestedUrl, reached at finalUrl over any redirects, is a playlist of links, depth playlists
    // deep (0 for the station link itself); throws Exceeded when that is nested too deep.
    void EnterPlaylist(const std::string& requestedUrl, const std::string& finalUrl, int depth);

    std::size_t Requests() const { return m_requests; }

private:
    std::set<std::string> m_playlists;
    std::size_t m_requests = 0;
};
