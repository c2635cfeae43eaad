#pragma once
// The page command protocol shared by forms and pages: the sender fills a list with NAME=VALUE
// lines, hands it over with SendParams, and reads the receiver's answers from
// MoxAdvSet().OutParams afterwards. Names match without regard to letter case (StringList::value),
// values with it; booleans travel as "True" and "False".

#include <QObject>
#include <functional>

#include "util/StringList.h"

// The settings object of every form and page: the last command delivered and its answers.
struct TMoxAdvSet {
    // A copy of the last command list delivered.
    StringList InParams;
    // The answers to the last command.
    StringList OutParams;
};

// Handler of page commands: receives the receiving form or page as sender and the caller's own
// command list (null when the caller passed none). Answers go into the receiver's OutParams.
using TPGetFormParams = std::function<void(QObject* sender, const StringList* inParams)>;

// Delivers a command: copies the list into InParams (when given), then calls the handler (when
// assigned) with the receiver as sender and the caller's list.
void DeliverParams(QObject* receiver, TMoxAdvSet& settings, const TPGetFormParams& handler,
                   const StringList* params);
