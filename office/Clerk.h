// Who works with the records, as one object the office's operations are
// given: the account's name and what its right lets it do.
#pragma once

#include "core/Error.h"

#include <QString>

namespace office {

struct Clerk {
    QString login;
    // As the account table stores it: 1 administrator (adds, changes and
    // deletes records), 2 ordinary user (reads, searches and prints).
    int right = 0;
    bool mayChange() const { return right == 1; }
};

// The clerk logged in to this program (the login window sets both).
Clerk currentClerk();

// The clerk a window acts for that opens only after its opener checked the
// right to change records (the add dialogs, the account window, a record's
// submit after its modify button): the current login, as one who may.
Clerk admittedClerk();

// The words every refusal of a right uses.
QString notPermittedText();

// An operation the clerk's right does not allow; nothing was changed.
class NotPermitted : public store::Error {
public:
    NotPermitted() : store::Error(notPermittedText()) {}
};

// Throws NotPermitted unless the clerk may change records.
void requireMayChange(const Clerk &clerk);

} // namespace office
