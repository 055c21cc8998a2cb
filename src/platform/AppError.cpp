#include "platform/AppError.h"

namespace ds {

AppError::AppError(int32_t number, QString source, QString description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description)) {
    m_what = m_description.toStdString();
}

void AppError::setDescription(const QString& d) {
    m_description = d;
    m_what = d.toStdString();
}

void AppError::extendSource(const QString& cls, const QString& op) {
    m_source += QLatin1Char('.') + cls + QLatin1Char('.') + op;
}

}  // namespace ds
