#include "store/tables.h"

namespace store {

namespace {
Layout texts(std::initializer_list<const char*> names) {
    Layout l;
    for (const char* n : names) l.push_back({QString::fromUtf8(n), FieldType::Text});
    return l;
}
}  // namespace

const Layout& customerLayout() {
    static const Layout l = [] {
        Layout x =
            texts({"客户名称", "客户地址", "联系人", "联系电话", "联系人手机", "公司电话1", "公司电话2",
                   "公司传真", "网页", "电子邮件", "公司账号", "所属地区", "邮政编码", "拼音简码", "备注"});
        x.push_back({QStringLiteral("相片"), FieldType::Bytes});
        return x;
    }();
    return l;
}

const Layout& regionLayout() {
    static const Layout l = texts({"区域名称", "拼音简码", "子项等级", "所属子项"});
    return l;
}

const Layout& userLayout() {
    static const Layout l = [] {
        Layout x = texts({"用户名", "密码"});
        x.push_back({QStringLiteral("权限"), FieldType::Logical});
        return x;
    }();
    return l;
}

const Layout& personLayout() {
    static const Layout l = [] {
        Layout x = texts({"姓名", "家庭住址", "联系手机", "小(大)灵通", "家庭电话", "工作单位", "所任何职"});
        x.push_back({QStringLiteral("生日"), FieldType::DateTime});
        x.push_back({QStringLiteral("个人爱好"), FieldType::Text});
        x.push_back({QStringLiteral("备注"), FieldType::Text});
        return x;
    }();
    return l;
}

const Layout& importLayout() {
    static const Layout l = [] {
        Layout x = texts({"文件摘要", "导入编号"});
        x.push_back({QStringLiteral("导入时间"), FieldType::DateTime});
        x.push_back({QStringLiteral("文件名"), FieldType::Text});
        x.push_back({QStringLiteral("导入结果"), FieldType::Text});
        return x;
    }();
    return l;
}

const Layout* layoutForFile(const QString& fileName) {
    if (fileName == QLatin1String(kCustomerFile) || fileName == QLatin1String(kQueryResultFile))
        return &customerLayout();
    if (fileName == QLatin1String(kRegionFile)) return &regionLayout();
    if (fileName == QLatin1String(kUserFile)) return &userLayout();
    if (fileName == QLatin1String(kPersonFile)) return &personLayout();
    if (fileName == QLatin1String(kImportFile)) return &importLayout();
    return nullptr;
}

}  // namespace store
