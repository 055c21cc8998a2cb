#pragma once
// The one error type the program passes around: a signed 32-bit number, a source text that
// grows by "." + class + "." + operation at every layer it passes, and a description.
#include <QString>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/ErrorCodes.h"

namespace ds {

class AppError : public std::exception {
  public:
    AppError(int32_t number, QString source, QString description);

    int32_t number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    void setDescription(const QString& d);
    void setSource(const QString& s) { m_source = s; }
    // The engine's or the system's own words for the failure (English, for the error report's
    // details); the description says it in Chinese. Empty when the program itself raised it.
    const QString& engineText() const { return m_engineText; }
    void setEngineText(const QString& t) { m_engineText = t; }
    // The description with the engine text after it: what the error report shows.
    QString reportDescription() const {
        return m_engineText.isEmpty()
                   ? m_description
                   : m_description + QStringLiteral(" (") + m_engineText + QLatin1Char(')');
    }

    // Appends "." + cls + "." + op to the source.
    void extendSource(const QString& cls, const QString& op);

    const char* what() const noexcept override { return m_what.c_str(); }

  private:
    int32_t m_number;
    QString m_source;
    QString m_description;
    QString m_engineText;
    std::string m_what;
};

}  // namespace ds

// Inner operations: `try { ... } DS_RETHROW("Class", "Operation")` extends the source and passes
// the error on with its number and description unchanged.
#define DS_RETHROW(cls, op)               \
    catch (::ds::AppError & dsErr_) {     \
        dsErr_.extendSource((cls), (op)); \
        throw;                            \
    }
