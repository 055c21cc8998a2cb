#include "records/OperationSource.h"

namespace ds::records {

QString sourceText(OperationSource source) {
    switch (source) {
        case OperationSource::Window:
            return QStringLiteral("窗口");
        case OperationSource::CommandLine:
            return QStringLiteral("命令行");
        case OperationSource::Schedule:
            return QStringLiteral("计划任务");
    }
    return QString();
}

bool sourceFromText(const QString& text, OperationSource& source) {
    for (const OperationSource s :
         {OperationSource::Window, OperationSource::CommandLine, OperationSource::Schedule}) {
        if (sourceText(s) == text) {
            source = s;
            return true;
        }
    }
    return false;
}

}  // namespace ds::records
