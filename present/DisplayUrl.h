#pragma once

#include <QString>

#include <string>

// A station URL as it may be shown: without user name and password, "(unreadable URL)" when it cannot be read.
QString DisplayUrl(const std::string& url);
