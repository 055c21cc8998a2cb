#include "databook/DataSheetOption.h"

#include "platform/AppError.h"

namespace ds {

void DataSheetOptions::add(const DataSheetOption& option) {
    if (contains(option.Code))
        throw AppError(
            457, QStringLiteral("DataSheetOptions"),
            QStringLiteral("此键已经与该集合的一个元素相关联 (") + option.Code + QLatin1Char(')'));
    m_items.push_back(option);
}

bool DataSheetOptions::contains(const QString& code) const { return find(code) != nullptr; }

const DataSheetOption* DataSheetOptions::find(const QString& code) const {
    for (const auto& o : m_items)
        if (o.Code.compare(code, Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

DataSheetOption* DataSheetOptions::find(const QString& code) {
    for (auto& o : m_items)
        if (o.Code.compare(code, Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

}  // namespace ds
