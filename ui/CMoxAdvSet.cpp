/*
 * Stores a delivered command list (a null list keeps the previous one), then calls the handler.
 */
#include "ui/CMoxAdvSet.h"

void DeliverParams(QObject* receiver, TMoxAdvSet& settings, const TPGetFormParams& handler,
                   const StringList* params) {
    if (params) settings.InParams = *params;
    if (handler) handler(receiver, params);
}
