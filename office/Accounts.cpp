#include "office/Accounts.h"

#include "core/Globals.h"
#include "data/Table.h"
#include "db/ChangeLog.h"
#include "db/Codepage.h"

namespace office {

QString accountRefusal(const QString &name, const QString &password, const QString &type)
{
    // Counted in stored bytes: a Chinese character counts two.
    if (store::cp936::byteLength(password) < 3)
        return QStringLiteral("口令长度不能小于3!");
    if (name.isEmpty() || type.isEmpty())
        return QStringLiteral("用户名和用户类型不能为空!");
    // A character the table cannot hold would be stored as "?", and then
    // any other such character would log in as well.
    if (!store::cp936::canEncode(password) || !store::cp936::canEncode(name))
        return QStringLiteral("用户名和口令中含有系统无法保存的字符!");
    return QString();
}

namespace {

// Stores a new account; a password of null bytes is an empty field.
void append(store::TTable &accounts, const QString &name, const QByteArray &stored, int right)
{
    accounts.append();
    try {
        accounts.fieldByName(QStringLiteral("用户名")).setAsString(name);
        if (stored.isNull())
            accounts.fieldByName(QStringLiteral("口令")).clear();
        else // byte for byte: the swapped form need not be valid text
            accounts.fieldByName(QStringLiteral("口令")).setAsBytes(stored);
        accounts.fieldByName(QStringLiteral("权限")).setAsString(QString::number(right));
        accounts.post();
    } catch (...) {
        accounts.cancel();
        throw;
    }
}

} // namespace

void addAccount(const Clerk &clerk, store::TTable &accounts, const QString &name, const QString &password, int right)
{
    requireMayChange(clerk);
    const QString why = accountRefusal(name, password, right == 1 || right == 2 ? QString::number(right) : QString());
    if (!why.isEmpty())
        throw store::Error(why);
    const store::Operation named(QStringLiteral("添加帐户"));
    QByteArray stored = store::cp936::encode(password);
    ScramblePassword(stored);
    append(accounts, name, stored, right);
}

void addOpenAdministrator(const Clerk &clerk, store::TTable &accounts)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("添加帐户"));
    append(accounts, QStringLiteral("Defaul"), QByteArray(), 1);
}

void deleteAccount(const Clerk &clerk, store::TTable &accounts)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("删除帐户"));
    // Going through the edit state keeps an empty table safe: there the edit
    // starts a new record, which the delete only discards.
    accounts.edit();
    accounts.del();
}

} // namespace office
