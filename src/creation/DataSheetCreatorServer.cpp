// The creator's steps for a data sheet on a database server. A new sheet is built as any other
// (the template copied, its record, company and options written, the imports and the opening
// stock run) in a working file of the program's own naming, then copied up into a database under
// its recorded temporary name; a backup made by pg_dump is restored straight into that database.
// The caller renames the database into place once it is complete and registers it.
#include "app/ServerInstallation.h"
#include "creation/DataSheetCreatorRun.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileModule.h"
#include "dbtools/ServerSheetCopy.h"
#include "platform/UserHost.h"

namespace ds {

int32_t DataSheetCreator::fillServerSheet(Run& run, const QString& newGuid,
                                          const QString& serverSheet, QString& savedGuid) {
    const QString tempAddress = run.op->record().tempFile;
    const db::PgServer server = ServerOfAddress(tempAddress);
    const QString tempDb = db::ServerAddress::parse(tempAddress)->database;
    if (ServerSheetCopy::isDumpArchive(run.tmplPath)) {
        server.create(tempDb);
        server.restoreDump(run.tmplPath, tempDb);
        run.workingPath = tempAddress;
        return writeSheet(run, newGuid, serverSheet, savedGuid);
    }
    run.temp = std::make_unique<FileOps::TempFile>(
        PathJoin(dataBookCtler().DBFilesFolder(), run.fileName));
    run.temp->fill(run.tmplPath);
    run.workingPath = run.temp->path();
    const int32_t r = writeSheet(run, newGuid, serverSheet, savedGuid);
    if (r != 0) return r;
    ServerSheetCopy::upload(run.workingPath, server, tempDb, [] { host().processEvents(); });
    run.temp.reset();
    return 0;
}

void DataSheetCreator::writeServerOwnRecord() {
    ds::DataSheet& sheet = *m_sheet;
    auto c = dataBookCtler().OpenDataSheet(sheet.Path());
    if (!c)
        throw AppError(CreateResult::ErrCreateFailed, QStringLiteral("DataSheetCreator"),
                       QStringLiteral("无法打开服务器账套。"));
    db::Transaction t(*c);
    if (sheet.Version().trimmed().isEmpty() && c->tableExists(QStringLiteral("softwareInfo")))
        sheet.setVersion(c->scalar(QStringLiteral("SELECT TOP 1 version FROM softwareInfo"))
                             .toString()
                             .trimmed());
    sheet.Save(*c, sheet.DataSheetGUID(), QString(), QString());
    sheet.OwnerBiz().Save(*c);
    for (const auto& option : m_options) sheet.UpdateOption(option, *c);
    t.commit();
}

}  // namespace ds
