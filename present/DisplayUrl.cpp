#include "present/DisplayUrl.h"

#include "recorder/UrlParts.h"

QString DisplayUrl(const std::string& url) {
    return QString::fromStdString(UrlForDisplay(url));
}
