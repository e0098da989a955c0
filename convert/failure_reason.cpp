#include "convert/failure_reason.h"

#include "convert/core/errors.h"

#include <array>
#include <string_view>

namespace {

struct ReasonRule {
    std::string_view messageStart;   // the failure message starts with this
    const char* reason;
};

// In order: the first rule whose text starts the message gives the reason. The JPEG numbers
// are libjpeg's: 53 no JPEG marker at the start, 42 no data at all; any other JPEG error is a
// stream that breaks off or contradicts itself.
const std::array<ReasonRule, 9> kReasons{{
    {"JPEG error #53", "不是 JPEG 圖檔（可能是其他格式或改過副檔名）"},
    {"JPEG error #42", "檔案是空的（0 位元組）"},
    {velmora::errors::kDivisionByZero, "檔案是空的（0 位元組）"},
    {"JPEG error #", "檔案已損壞或不完整"},
    {velmora::errors::kOutOfResources, "圖片太大，這台電腦的記憶體不夠"},
    {"Cannot create file", "新圖無法寫入（存圖路徑不存在、唯讀或沒有權限）"},
    {"Cannot write file", "新圖無法寫入（磁碟已滿或沒有權限）"},
    {"Cannot open file", "檔案無法開啟（已被移走、沒有權限或正被其他程式使用）"},
    {"Cannot read file", "檔案無法讀取"},
}};

} // namespace

QString sellerReason(const std::string& failureMessage)
{
    for (const ReasonRule& rule : kReasons) {
        if (std::string_view(failureMessage).starts_with(rule.messageStart))
            return QString::fromUtf8(rule.reason);
    }
    return QStringLiteral("無法轉換成 JPEG");
}

QString sellerFailureLine(const QString& fileName, const std::string& failureMessage)
{
    return QStringLiteral("%1：%2").arg(fileName, sellerReason(failureMessage));
}
