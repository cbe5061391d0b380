/*
 * Converts the display form made by UrlForDisplay to a QString.
 */
#include "present/DisplayUrl.h"

#include "net/StationUrl.h"

QString DisplayUrl(const std::string& url) {
    return QString::fromStdString(UrlForDisplay(url));
}
