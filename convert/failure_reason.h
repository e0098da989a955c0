#pragma once
// What a conversion's failure means to a seller, in words they can act on. The conversion's own
// text stays what it is (the message's first line, the tools' output); this only explains it.

#include <QString>
#include <string>

// The reason for a failure message of the conversion core, in Traditional Chinese.
QString sellerReason(const std::string& failureMessage);

// The file's name and the reason: "b.jpg：不是 JPEG 圖檔（…）".
QString sellerFailureLine(const QString& fileName, const std::string& failureMessage);
