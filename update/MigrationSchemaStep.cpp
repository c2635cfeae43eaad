#include "update/DataMigration.h"

#include "install/DatabaseCreation.h"
#include "ui/Ask.h"
#include "ui/PageControls.h"
#include "ui/RunProgress.h"
#include "util/Messages.h"

namespace {

// The schema step reports its status on the overall display and its script on the bar of the
// current table.
class StatusAndCurrentBar : public RunProgress {
  public:
    StatusAndCurrentBar(RunProgress& status, RunProgress& bar) : status_(status), bar_(bar) {}
    void setStatus(const QString& text) override { status_.setStatus(text); }
    void setRange(int minimum, int maximum) override { bar_.setRange(minimum, maximum); }
    void setPosition(int position) override { bar_.setPosition(position); }
    void processMessages() override {
        status_.processMessages();
        bar_.processMessages();
    }

  private:
    RunProgress& status_;
    RunProgress& bar_;
};

}  // namespace

bool RunSchemaStep(const MigrationContext& context) {
    StatusAndCurrentBar progress(*context.overall, *context.current);
    SchemaStepOptions options;
    options.showFailureStatus = false;
    options.processMessagesPerLine = true;
    options.confirmExistingFirebirdFile = false;
    bool ok = false;
    if (context.params.mySql) {
        options.sharedConnection = context.connection;
        ok = CreateMySQLDatabase(context.params, context.installDir, true, progress, options);
    } else {
        // The shared connection must not hold the old database file open.
        context.connection->Disconnect();
        options.keepCreatingConnection = true;
        // The import writes the whole database again; a server on this machine does it without
        // waiting for the disk page by page, and the import brings the file to the disk at its
        // end (nothing is lost before: the old file and the export stay until the update ends).
        options.deferFirebirdWrites = IsLoopbackHost(context.params.hostName);
        // The file is moved aside without a question (confirmExistingFirebirdFile is off).
        DialogAsk ask;
        ok = CreateFirebirdDatabase(context.params, context.installDir, progress, ask, options);
    }
    if (ok) {
        progress.setStatus(Caption(Messages::text("MIGRATION_SCHEMA_DONE")));
        progress.processMessages();
    }
    return ok;
}
