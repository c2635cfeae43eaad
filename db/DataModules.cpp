/*
 * Holds the global data-module pointers. Each constructor registers its object there when no
 * instance is set, and its destructor clears the pointer again. TgDBModul creates its three
 * connections as children of itself, at read committed. TestConnection builds a temporary
 * connection, reports a failed connect only when asked, and disconnects before answering.
 */
#include "db/DataModules.h"

#include "db/ConnectionSetup.h"
#include "ui/ReportException.h"

rec_systemvar gSystemVar;
TgDBModul* gDBModul = nullptr;
TgDatamodul* gDatamodul = nullptr;

namespace {
TMoxZConnection* designTimeConnection(QObject* owner) {
    auto* c = new TMoxZConnection(owner);
    c->TransactIsolationLevel = TZTransactIsolationLevel::tiReadCommitted;
    return c;
}
}  // namespace

TgDBModul::TgDBModul(QObject* owner)
    : QObject(owner),
      KRVDatabase(designTimeConnection(this)),
      KRVCounter(designTimeConnection(this)),
      KRVCounter2(designTimeConnection(this)) {
    if (!gDBModul) gDBModul = this;
}

TgDBModul::~TgDBModul() {
    if (gDBModul == this) gDBModul = nullptr;
}

bool TgDBModul::TestConnection(const TConnectionParams& params, bool showError) {
    TMoxZConnection connection(this);
    ConfigureTestConnection(connection, params);
    try {
        connection.Connect();
    } catch (const std::exception& e) {
        if (showError) ::ReportException(e);
    }
    // The state is taken before Disconnect, so the answer reflects the connect attempt.
    const bool result = connection.Connected();
    connection.Disconnect();
    return result;
}

TgDatamodul::TgDatamodul(QObject* owner) : QObject(owner) {
    if (!gDatamodul) gDatamodul = this;
}

TgDatamodul::~TgDatamodul() {
    if (gDatamodul == this) gDatamodul = nullptr;
}

void TgDatamodul::ReportException(const std::exception& error) {
    ::ReportException(error);
}
