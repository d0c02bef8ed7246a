// The login accounts, as an administrator keeps them: added with a
// password the table stores scrambled (the log never holds it), deleted.
// On a server the account table's own triggers make and drop the logins.
#pragma once

#include "office/Clerk.h"

namespace store {
class TTable;
}

namespace office {

// Why an account cannot be added with this name, password and type (empty
// type: none chosen): empty when it can. A password is at least three bytes
// as stored (a Chinese character counts two), and name and password must be
// storable in the table's code page.
QString accountRefusal(const QString &name, const QString &password, const QString &type);

// Adds the account: right 1 (administrator) or 2 (ordinary user).
void addAccount(const Clerk &clerk, store::TTable &accounts, const QString &name, const QString &password, int right);

// Adds the fixed administrator account "Defaul" without a password (the
// clerk has been warned that anybody may then change the records).
void addOpenAdministrator(const Clerk &clerk, store::TTable &accounts);

// Deletes the current account. An empty table is left as it is.
void deleteAccount(const Clerk &clerk, store::TTable &accounts);

} // namespace office
