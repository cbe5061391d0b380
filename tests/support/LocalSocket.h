#pragma once

#include <filesystem>
#include <string>

// A Unix stream socket, non-blocking, connected to the socket at path, that has sent bytes (half a request, say)
// and stays open for the caller to close. -1 when the connection was not taken (nothing listens, the queue is
// full, no descriptor left).
int ConnectLocalSocket(const std::filesystem::path& path, const std::string& bytes);
