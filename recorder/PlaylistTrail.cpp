/*
 * Keeps one attempt's request count and playlist addresses, and throws once a bound is passed.
 */
#include "recorder/PlaylistTrail.h"

void PlaylistTrail::Request(const std::string& url) {
    if (m_playlists.contains(url)) {
        throw Exceeded("playlist leads back to itself");
    }
    if (m_requests >= kMaxRequests) {
        throw Exceeded("playlists led to more than " + std::to_string(kMaxRequests) + " requests");
    }
    ++m_requests;
}

void PlaylistTrail::EnterPlaylist(const std::string& requestedUrl, const std::string& finalUrl, int depth) {
    // Depths 0, 1 and 2 pass.
    if (depth >= kMaxDepth) {
        throw Exceeded("playlists nested too deep");
    }
    // Both addresses count, so a link back to either is caught.
    m_playlists.insert(requestedUrl);
    m_playlists.insert(finalUrl);
}
