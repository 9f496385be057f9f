#include "customers/customer_tooltip.h"

#include "store/tables.h"

#include <iterator>

namespace customers {

QString customerTooltipText(const QStringList& fields) {
    static const char16_t* const kCaptions[] = {
        u"客户名：",        u"\r\n客户地址：",  u"\r\n联系人：",   u"\r\n联系电话：", u"\r\n联系手机：",
        u"\r\n公司电话1：", u"\r\n公司电话2：", u"\r\n公司传真：", u"\r\n网页：",     u"\r\n电子邮件：：",
        u"\r\n公司帐号：",  u"\r\n区域：",      u"\r\n邮政编码：", u"\r\n拼音简码：", u"\r\n备注：",
    };
    QString text;
    for (int i = 0; i < int(std::size(kCaptions)); ++i) {
        text += QString::fromUtf16(kCaptions[i]);
        if (i < fields.size()) text += fields[i];
    }
    return text;
}

std::optional<QString> customerTooltipFor(store::Table& customers, int record, const QString& name) {
    namespace f = store::customer;
    customers.goTo(record);
    if (customers.atEnd() || customers.readText(f::Name) != name) {
        customers.first();
        if (customers.findEqual(f::Name, name) == 0) return std::nullopt;
    }
    QStringList fields;
    for (int n = f::Name; n <= f::Remarks; ++n) fields << customers.readText(n);
    return customerTooltipText(fields);
}

}  // namespace customers
