/*
 * Keeps named string values under registry keys. On Windows they go in the real registry:
 * HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER once the machine's key is refused. Elsewhere they go in
 * a text hive file laid out as a registry export. OpenKey sets m_current, which relative paths in
 * CreateKey, WriteString and CloseKey build on. Off Windows each call that touches the hive loads
 * the whole file afresh and saves it whole when it changes, so nothing is cached between calls.
 * Failures to create or write throw store::Error, while OpenKey reports them by returning false.
 */
#include "ui/Registry.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// An empty side yields the other unchanged, so joining "" and "A" gives "A" rather than "\A"; this
// lets paths be built up from an empty start.
QString join(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + u'\\' + b;
}

#ifndef Q_OS_WIN
// The hive file: "[key]" sections with "name"="value" lines, backslashes and
// quotes escaped, as in a registry export. Key and value names ignore case.
struct Hive {
    // Keys are found by lower-case path, and save writes sections in this map's order, which sorts
    // by the lower-case path.
    QMap<QString, QString> keyNames;                // lower-case path -> path as written
    QMap<QString, QMap<QString, QPair<QString, QString>>> values; // key -> lower name -> (name, value)

    // Each backslash is dropped and the character after it kept, so two backslashes become one and
    // a backslash-quote becomes a quote; a lone trailing backslash stays.
    static QString unescape(const QString &s)
    {
        QString out;
        for (int i = 0; i < s.size(); ++i) {
            if (s[i] == u'\\' && i + 1 < s.size())
                ++i;
            out += s[i];
        }
        return out;
    }
    static QString escape(QString s)
    {
        s.replace(u'\\', QLatin1String("\\\\"));
        s.replace(u'"', QLatin1String("\\\""));
        return s;
    }

    void load()
    {
        QFile f(TRegistry::hiveFile());
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        QString key;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        for (QString line : lines) {
            line = line.trimmed();
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                key = line.mid(1, line.size() - 2);
                key.remove(QStringLiteral("HKEY_LOCAL_MACHINE\\"));
                keyNames.insert(key.toLower(), key);
            } else if (line.startsWith(u'"') && !key.isEmpty()) {
                // For the line "a"="b" (seven characters), sep is 2, the name is mid(1, 1) = a and
                // the value is mid(5, 1) = b, dropping the closing quote.
                const int sep = line.indexOf(QLatin1String("\"=\""));
                if (sep < 0)
                    continue;
                const QString name = unescape(line.mid(1, sep - 1));
                const QString value = unescape(line.mid(sep + 3, line.size() - sep - 4));
                values[key.toLower()].insert(name.toLower(), {name, value});
            }
        }
    }

    // QSaveFile replaces the hive only on commit, so a failed write leaves the old file in place.
    // The parent folder is made first. A key with no values still gets its own empty section.
    bool save() const
    {
        const QString path = TRegistry::hiveFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        QString text = QStringLiteral("REGEDIT4\n");
        for (auto it = keyNames.cbegin(); it != keyNames.cend(); ++it) {
            text += QStringLiteral("\n[HKEY_LOCAL_MACHINE\\%1]\n").arg(it.value());
            const auto vals = values.value(it.key());
            for (const auto &nv : vals)
                text += QStringLiteral("\"%1\"=\"%2\"\n").arg(escape(nv.first), escape(nv.second));
        }
        f.write(text.toUtf8());
        return f.commit();
    }

    // Every ancestor becomes a key of its own: "A\B\C" adds "A", "A\B" and "A\B\C". The file is
    // saved only when something was added, so an existing key costs no write.
    bool ensureKey(const QString &path)
    {
        QString sofar;
        bool added = false;
        for (const QString &part : path.split(u'\\', Qt::SkipEmptyParts)) {
            sofar = join(sofar, part);
            if (!keyNames.contains(sofar.toLower())) {
                keyNames.insert(sofar.toLower(), sofar);
                added = true;
            }
        }
        return !added || save();
    }
};
#endif

} // namespace

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() = default;

#ifndef Q_OS_WIN
QString TRegistry::hiveFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("quillmere/HKEY_LOCAL_MACHINE.reg"));
}
#endif

// A leading backslash names a path from the root, but only where absoluteAllowed (OpenKey);
// otherwise the key is taken below the open one.
QString TRegistry::resolve(const QString &key, bool absoluteAllowed) const
{
    if (absoluteAllowed && key.startsWith(u'\\'))
        return key.mid(1);
    return join(m_current, key);
}

#ifdef Q_OS_WIN

namespace {

// The machine's keys, or the user's where the clerk may not write the
// machine's: a Windows account without administrator rights (or one whose
// rights are not raised) is refused HKEY_LOCAL_MACHINE, and the same key
// under HKEY_CURRENT_USER takes the values instead of an error box at every
// start. The program itself takes the engine's settings from beside its own
// file, whichever key holds the values.
HKEY rootOf(bool user) { return user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// user is both read and written. When the machine's key is refused and the user's attempt
// succeeds, it turns true, so later calls on this object go straight to the user's hive.
LONG openKey(bool &user, const QString &path, bool create, REGSAM access, HKEY *h)
{
    auto attempt = [&](bool asUser) {
        const auto wide = reinterpret_cast<LPCWSTR>(path.utf16());
        return create ? RegCreateKeyExW(rootOf(asUser), wide, 0, nullptr, 0, access, nullptr, h, nullptr)
                      : RegOpenKeyExW(rootOf(asUser), wide, 0, access, h);
    };
    LONG rc = attempt(user);
    if (rc == ERROR_ACCESS_DENIED && !user) {
        rc = attempt(true);
        if (rc == ERROR_SUCCESS)
            user = true;
    }
    return rc;
}

} // namespace

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = resolve(key, true);
    HKEY h = nullptr;
    // The handle only proves the key opens and is closed at once; later writes reopen the key by
    // its path.
    if (openKey(m_user, path, canCreate, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    m_current = path;
    return true;
}

void TRegistry::CreateKey(const QString &key)
{
    HKEY h = nullptr;
    if (openKey(m_user, resolve(key, false), true, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
        throw store::Error(QStringLiteral("创建主键 %1 失败").arg(key));
    RegCloseKey(h);
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    HKEY h = nullptr;
    bool ok = openKey(m_user, m_current, false, KEY_SET_VALUE, &h) == ERROR_SUCCESS;
    if (ok) {
        // The data size counts the terminating zero.
        ok = RegSetValueExW(h, reinterpret_cast<LPCWSTR>(name.utf16()), 0, REG_SZ,
                            reinterpret_cast<const BYTE *>(value.utf16()), DWORD((value.size() + 1) * 2))
             == ERROR_SUCCESS;
        RegCloseKey(h);
    }
    if (!ok)
        throw store::Error(QStringLiteral("为 '%1' 设置数据时失败").arg(name));
}

QString TRegistry::readString(const QString &keyPath, const QString &name)
{
    // The user's value is the one this user's starts wrote where the
    // machine's was refused to them.
    for (const bool user : {true, false}) {
        wchar_t buf[1024];
        // The size is in bytes. A value that does not fit the buffer fails, and the other root is
        // tried before returning empty.
        DWORD size = sizeof(buf);
        if (RegGetValueW(rootOf(user), reinterpret_cast<LPCWSTR>(keyPath.utf16()),
                         reinterpret_cast<LPCWSTR>(name.utf16()), RRF_RT_REG_SZ, nullptr, buf, &size) == ERROR_SUCCESS)
            return QString::fromWCharArray(buf);
    }
    return QString();
}

QString TRegistry::hiveFile() { return QString(); }

#else

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    Hive hive;
    hive.load();
    const QString path = resolve(key, true);
    // An existing key opens without any write; a missing one is created, with its ancestors, only
    // when canCreate.
    if (!hive.keyNames.contains(path.toLower()) && (!canCreate || !hive.ensureKey(path)))
        return false;
    m_current = path;
    return true;
}

void TRegistry::CreateKey(const QString &key)
{
    Hive hive;
    hive.load();
    if (!hive.ensureKey(resolve(key, false)))
        throw store::Error(QStringLiteral("创建主键 %1 失败").arg(key));
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    Hive hive;
    hive.load();
    // The open key is recreated if the file has lost it. A name differing only in case replaces
    // the old entry, together with the case it was written in.
    const bool ok = hive.ensureKey(m_current);
    hive.values[m_current.toLower()].insert(name.toLower(), {name, value});
    if (!ok || !hive.save())
        throw store::Error(QStringLiteral("为 '%1' 设置数据时失败").arg(name));
}

QString TRegistry::readString(const QString &keyPath, const QString &name)
{
    Hive hive;
    hive.load();
    // A missing key or name gives an empty string, the same as a stored empty value.
    return hive.values.value(keyPath.toLower()).value(name.toLower()).second;
}

#endif

// With no key open, relative paths resolve from the root.
void TRegistry::CloseKey() { m_current.clear(); }
