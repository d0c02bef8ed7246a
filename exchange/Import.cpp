#include "exchange/Import.h"
#include "office/FullMarks.h"
#include "office/Schema.h"

#include "core/Error.h"
#include "db/Codepage.h"
#include "db/Convert.h"
#include "db/Engine.h"
#include "db/ChangeLog.h"
#include "db/Engines.h"
#include "db/open/OpenEngine.h"
#include "db/StoredTable.h"
#include "exchange/Clean.h"
#include "exchange/Header.h"
#include "exchange/NumberFormat.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace exchange {

std::function<void(const QString &)> beforeImport;

namespace {

using store::FieldType;
using namespace clean;

// The bytes of a text in code page 936, or -1 when a character has no code
// there. ASCII takes a byte a character; other texts go through one
// converter pair kept for the import, not one opened per value.
class Cp936Length {
public:
    int operator()(const QString &text)
    {
        bool ascii = true;
        for (QChar c : text) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii)
            return int(text.size());
        if (!m_encoder.isValid())
            return store::cp936::canEncode(text) ? store::cp936::byteLength(text) : -1;
        m_encoder.resetState();
        m_decoder.resetState();
        const QByteArray bytes = m_encoder.encode(text);
        const QString back = m_decoder.decode(bytes);
        // The converter puts "?" for what it cannot hold.
        return back == text ? int(bytes.size()) : -1;
    }

private:
    QStringEncoder m_encoder{"GBK"};
    QStringDecoder m_decoder{"GBK"};
};

struct Field {
    QString name;
    int column = -1; // the table file's column
    FieldType type = FieldType::Text;
    int size = 0;
};

// What cleaning did to one value on its way in.
struct Cleaned {
    bool trimmed = false; // ordinary or full-width spaces around it
    bool folded = false;  // full-width digits, letters or signs made ordinary ones
};

// A text cell as a value: refused for control characters, trimmed of
// spaces (ordinary and full-width), folded to ordinary characters where
// it is a code or a number; what was done goes into cleaned.
std::optional<QString> cleanText(const QString &raw, const Field &f, Cleaned *cleaned, QString *reason)
{
    const bool code = codeField(f.name) || f.type != FieldType::Text;
    if (const QChar c = controlIn(raw, code); !c.isNull()) {
        const QString hex = QStringLiteral("%1").arg(c.unicode() == 0xfffe ? 0 : c.unicode(), 4, 16, QChar(u'0')).toUpper();
        *reason = QStringLiteral("含有看不见的控制字符 (U+%1): 请在表格中删去后再导入").arg(hex);
        return std::nullopt;
    }
    QString text = raw.trimmed();
    if (text.size() != raw.size())
        cleaned->trimmed = true;
    if (code) {
        bool folded = false;
        text = foldWidth(text, &folded);
        cleaned->folded = cleaned->folded || folded;
    }
    return text;
}

QString notWhole(const QString &text, const Field &f)
{
    return QStringLiteral("'%1': %2必须是整数").arg(text, scoreField(f.name) ? QStringLiteral("成绩") : QString());
}

// A cell as the value a clerk typing it into the window would store, or
// the reason it cannot be stored.
std::optional<QVariant> convert(Cell cell, const QString &shown, const Field &f, Cleaned *cleaned, QString *reason)
{
    static thread_local Cp936Length cp936Length;
    if (!cell.isValid() || cell.isNull())
        return QVariant();
    const bool number = cell.typeId() == QMetaType::Double;
    const bool date = cell.typeId() == QMetaType::QDate;
    if (!number && !date) {
        const auto text = cleanText(cell.toString(), f, cleaned, reason);
        if (!text)
            return std::nullopt;
        cell = *text;
    }
    switch (f.type) {
    case FieldType::Integer: {
        if (number) {
            const double d = cell.toDouble();
            if (d == std::floor(d) && std::fabs(d) <= 2147483647.0)
                return QVariant(qint32(d));
            *reason = notWhole(shown.isEmpty() ? numberText(d) : shown, f);
            return std::nullopt;
        }
        const QString text = cell.toString().trimmed();
        if (text.isEmpty())
            return QVariant();
        try {
            return QVariant(store::strToInt(text));
        } catch (const store::Error &) {
            *reason = notWhole(text, f);
            return std::nullopt;
        }
    }
    case FieldType::DateTime: {
        std::optional<QDate> d;
        if (date)
            d = cell.toDate();
        else if (number)
            d = parseDate(numberText(cell.toDouble()));
        else if (cell.toString().trimmed().isEmpty())
            return QVariant();
        else
            d = parseDate(cell.toString());
        // Without a time zone: a local time looks the zone up on every
        // record, and only the date and the time of day are stored.
        if (d && d->isValid())
            return QVariant(QDateTime(*d, QTime(0, 0), Qt::UTC));
        *reason = QStringLiteral("'%1' 不是一个有效的日期").arg(number ? numberText(cell.toDouble()) : cell.toString());
        return std::nullopt;
    }
    default: {
        if (number && beyondPrecision(cell.toDouble())) {
            *reason = lostDigits(numberText(cell.toDouble()));
            return std::nullopt;
        }
        // A number as the sheet shows it: through its format, never in
        // exponent notation.
        const QString text = number ? (shown.isEmpty() ? numberText(cell.toDouble()) : shown)
                             : date ? cell.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                    : cell.toString();
        if (text.isEmpty())
            return QVariant();
        if (codeField(f.name) && exponentText(text)) {
            *reason = lostDigits(text);
            return std::nullopt;
        }
        const int bytes = cp936Length(text);
        if (bytes < 0) {
            *reason = QStringLiteral("含有不能存入的字符");
            return std::nullopt;
        }
        if (f.size > 0 && bytes > f.size) {
            *reason = QStringLiteral("超过 %1 字节").arg(f.size);
            return std::nullopt;
        }
        return QVariant(text);
    }
    }
}

bool sameValue(const QVariant &stored, const QVariant &value)
{
    const bool a = !stored.isValid() || stored.isNull() || (stored.typeId() == QMetaType::QString && stored.toString().isEmpty());
    const bool b = !value.isValid() || value.isNull();
    if (a || b)
        return a && b;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime a = stored.toDateTime(), b = value.toDateTime();
        return a.date() == b.date() && a.time() == b.time();
    }
    if (value.typeId() == QMetaType::Int)
        return stored.toLongLong() == value.toLongLong();
    return stored.toString() == value.toString();
}

QString keyOf(const std::vector<QVariant> &parts)
{
    QString k;
    for (const QVariant &p : parts)
        k += p.toString() + QChar(0x1f);
    return k;
}

// One record a row stands for: its values in the table's column order, and
// which of them the file gave.
struct Record {
    std::vector<QVariant> values;
    std::vector<bool> given;
};

class Importer {
public:
    Importer(const QString &dataDir, const TableDef &def, const QString &path, const ImportOptions &options)
        : m_def(def), m_path(path), m_options(options)
    {
        auto engine = store::openEngine(dataDir);
        m_engine = engine.get();
        m_engineHold = engine;
        m_file = engine->openTable(def.file);
        const QString autoNumber = store::schema::autoNumberField(def.file);
        m_autoNumber = autoNumber.isEmpty() ? -1 : m_file->columnIndex(autoNumber);
    }

    // Reads and checks the whole file; writes it when write is set and
    // nothing was refused.
    ImportOutcome run(bool write)
    {
        ImportOutcome out;
        std::unique_ptr<RowReader> reader;
        try {
            reader = openRows(m_path, m_options.read);
        } catch (const ReadCancelled &) {
            out.cancelled = true;
            return out;
        }
        m_trimmed.clear();
        m_folded.clear();
        m_absent.clear();
        m_plainKeys = 0;
        out.encoding = reader->encoding;
        out.separator = reader->separator;
        HeaderFound found = findHeader(*reader, m_def);
        const Row &header = found.header;
        if (header.cells.empty()) {
            out.refused.push_back({1, QString(), QStringLiteral("文件中没有标题行")});
            return out;
        }
        for (const Row &above : found.above)
            out.skipped.push_back({above.number, QString(), QStringLiteral("在标题行 (第%1行) 之上: %2").arg(header.number).arg(rowText(above))});
        if (!mapHeader(header, out))
            return out;
        loadKeys();
        QHash<QString, int> inFile; // key -> the row that first held it
        qint64 count = m_def.numbered.isEmpty() ? 0 : m_file->rowCount();
        const bool writing = write;
        Row row;
        int rowsRead = 0;
        while (found.next(*reader, row)) {
            if (!write && m_options.progress && ++rowsRead % 1000 == 0 && !m_options.progress(rowsRead)) {
                out.cancelled = true;
                return out;
            }
            if (row.blank())
                continue;
            if (const QString why = notARecord(row); !why.isEmpty()) {
                out.skipped.push_back({row.number, QString(), why});
                continue;
            }
            std::vector<Record> records;
            if (!recordsOf(row, records, out))
                continue;
            for (Record &r : records) {
                const QString key = keyOf(keyParts(r));
                const auto seen = inFile.constFind(key);
                if (seen != inFile.constEnd()) {
                    out.refused.push_back({row.number, m_def.key.join(u'+'),
                                           m_def.key.size() > 1 ? QStringLiteral("%1与第%2行重复").arg(named(r)).arg(seen.value())
                                                                : QStringLiteral("与第%1行重复").arg(seen.value())});
                    continue;
                }
                inFile.insert(key, row.number);
                const auto held = m_keys.constFind(key);
                if (held == m_keys.constEnd()) {
                    if (const QString twin = paddedTwin(m_unpadded, keyParts(r)); !twin.isEmpty()) {
                        out.refused.push_back({row.number, m_def.key.first(),
                                               twinReason(m_def.key.first(), twin, keyParts(r).front().toString())});
                        continue;
                    }
                    ++out.added;
                    if (writing && out.refused.empty())
                        insert(r, ++count);
                    continue;
                }
                if (!m_options.update) {
                    out.refused.push_back({row.number, m_def.key.join(u'+'),
                                           m_def.key.size() > 1 ? QStringLiteral("表中已有%1").arg(named(r))
                                                                : QStringLiteral("表中已有相同的%1").arg(m_def.key.join(u'+'))});
                    continue;
                }
                if (changes(held.value(), r)) {
                    ++out.updated;
                    if (writing && out.refused.empty())
                        update(held.value(), r);
                } else {
                    ++out.unchanged;
                }
            }
        }
        if (m_nextRowid > 0) {
            m_file->endAppend(m_nextRowid - 1);
            m_nextRowid = 0;
        }
        out.written = writing && out.refused.empty();
        for (const auto &[field, rows] : m_trimmed)
            out.notes << QStringLiteral("%1: 去掉了前后的空格 (%2)").arg(field, rowsText(rows));
        for (const auto &[field, rows] : m_folded)
            out.notes << QStringLiteral("%1: 全角的数字和字母改成了半角 (%2)").arg(field, rowsText(rows));
        for (const auto &[course, rows] : m_absent)
            out.notes << QStringLiteral("%1: 缺考, 不记成绩 (%2)").arg(course, rowsText(rows));
        return out;
    }

private:
    using RowsOf = std::vector<std::pair<QString, QList<int>>>; // a field (or course) and its rows, in the order met

    static void addRow(RowsOf &list, const QString &field, int row)
    {
        auto it = std::find_if(list.begin(), list.end(), [&](const auto &e) { return e.first == field; });
        if (it == list.end())
            it = list.insert(list.end(), {field, {}});
        if (it->second.isEmpty() || it->second.last() != row)
            it->second << row;
    }

    // "第3行, 第5行", the first five and how many there were.
    static QString rowsText(const QList<int> &rows)
    {
        QStringList shown;
        for (qsizetype i = 0; i < rows.size() && i < 5; ++i)
            shown << QStringLiteral("第%1行").arg(rows[i]);
        QString text = shown.join(QStringLiteral(", "));
        if (rows.size() > 5)
            text += QStringLiteral(" 等 %1 行").arg(rows.size());
        return text;
    }

    // A record's key in words: "学号 '001' 的 高等数学" (a score by its
    // student and course), else each key field with its value.
    QString named(const Record &r) const
    {
        const std::vector<QVariant> parts = keyParts(r);
        if (m_def.key == QStringList{QStringLiteral("学号"), QStringLiteral("科目")})
            return QStringLiteral("学号 '%1' 的 %2 成绩").arg(parts[0].toString(), parts[1].toString());
        QStringList words;
        for (size_t i = 0; i < parts.size(); ++i)
            words << QStringLiteral("%1 '%2'").arg(m_def.key[qsizetype(i)], parts[i].toString());
        return words.join(QStringLiteral(", ")) + u' ';
    }

    // Why a row under the header is no record (a total, an average, a note
    // under the table, a row of nothing but columns not imported); empty
    // when it is one.
    QString notARecord(const Row &row)
    {
        static const QStringList words = {QStringLiteral("合计"), QStringLiteral("总计"), QStringLiteral("小计"),
                                          QStringLiteral("平均"), QStringLiteral("备注"), QStringLiteral("说明"),
                                          QStringLiteral("制表"), QStringLiteral("注:"), QStringLiteral("注：")};
        auto wordIn = [](const QString &text) {
            return std::any_of(words.begin(), words.end(), [&](const QString &w) { return text.contains(w); });
        };
        const QString keyField = m_def.key.first();
        const QString key = m_keyColumn >= 0 ? row.text(size_t(m_keyColumn)).trimmed() : QString();
        if (wordIn(key))
            return QStringLiteral("%1 '%2' 是合计、平均或备注, 不是一条记录").arg(keyField, key);
        if (key.isEmpty()) {
            for (size_t i = 0; i < row.cells.size(); ++i) {
                if (wordIn(row.text(i)))
                    return QStringLiteral("'%1' 是合计、平均或备注, 不是一条记录").arg(row.text(i).simplified().left(30));
            }
            bool filled = false;
            for (const auto &[col, field] : m_map)
                filled = filled || !row.text(size_t(col)).trimmed().isEmpty();
            for (const auto &[col, course] : m_courses)
                filled = filled || !row.text(size_t(col)).trimmed().isEmpty();
            if (!filled)
                return QStringLiteral("要导入的列都是空的: %1").arg(rowText(row));
            return QString();
        }
        // Codes of digits and letters, and then one in words: a note.
        if (codeField(keyField)) {
            bool folded = false;
            const QString code = foldWidth(key, &folded);
            const bool plain = std::all_of(code.begin(), code.end(), [](QChar c) { return c.unicode() < 0x80; });
            if (plain)
                ++m_plainKeys;
            else if (m_plainKeys >= 3)
                return QStringLiteral("%1 '%2' 与其他行的%1不同, 不像是一条记录").arg(keyField, key);
        }
        return QString();
    }

    void noteCleaned(const QString &field, int row, const Cleaned &c)
    {
        if (c.trimmed)
            addRow(m_trimmed, field, row);
        if (c.folded)
            addRow(m_folded, field, row);
    }

    bool mapHeader(const Row &header, ImportOutcome &out)
    {
        m_map.clear();
        m_other.clear();
        m_courses.clear();
        m_keyColumn = -1;
        QSet<QString> seen;
        bool wideCandidate = !m_def.wideValue.isEmpty();
        for (size_t i = 0; i < header.cells.size(); ++i) {
            const QString name = headerName(header.cells[i]);
            const QString shown = header.cells[i].toString();
            if (name.isEmpty())
                continue;
            const QString field = fieldNamed(name, m_def);
            if (!field.isEmpty() && !seen.contains(field)) {
                seen.insert(field);
                if (field == m_def.key.first())
                    m_keyColumn = int(i);
                m_map.push_back({int(i), fieldFor(field)});
                out.mapping << QStringLiteral("%1 -> %2").arg(shown, field);
            } else {
                m_other.push_back({int(i), name});
            }
        }
        // The wide form: no subject column, one column of scores per course.
        m_wide = wideCandidate && !seen.contains(QStringLiteral("科目"));
        if (m_wide) {
            const QSet<QString> courses = texts(QStringLiteral("科目"));
            for (const auto &[col, name] : m_other) {
                // Besides the courses a teacher's sheet has the student's
                // other fields and what is worked out from the scores.
                if (m_def.fields.contains(name) || name == m_def.numbered || derivedColumn(name) ||
                    !fieldNamed(name, *findTable(QStringLiteral("学生信息表"))).isEmpty()) {
                    out.ignored << name;
                } else if (courses.contains(name)) {
                    m_courses.push_back({col, name});
                    out.mapping << QStringLiteral("%1 -> %2 (%3)").arg(name, m_def.wideValue, name);
                } else {
                    out.refused.push_back({header.number, name, QStringLiteral("没有这门课程")});
                }
            }
            if (m_courses.empty() && out.refused.empty())
                out.refused.push_back({header.number, QStringLiteral("科目"), QStringLiteral("文件中没有这一列")});
        } else {
            for (const auto &[col, name] : m_other)
                out.ignored << name;
        }
        for (const QString &f : m_def.required) {
            if (!seen.contains(f) && !(m_wide && f == QStringLiteral("科目")))
                out.refused.push_back({header.number, f, QStringLiteral("文件中没有这一列")});
        }
        return out.refused.empty();
    }

    Field fieldFor(const QString &name) const
    {
        Field f;
        f.name = name;
        f.column = m_file->columnIndex(name);
        if (f.column < 0)
            throw store::Error(QStringLiteral("表 %1 中没有字段 '%2'").arg(m_def.name, name));
        const store::ColumnInfo &info = m_file->columns()[size_t(f.column)];
        f.type = info.type;
        f.size = info.type == FieldType::Text ? (info.size > 0 ? info.size : 50) : 0;
        return f;
    }

    // The distinct values of the field a reference of this table points to.
    QSet<QString> texts(const QString &field)
    {
        for (const Reference &ref : m_def.references) {
            if (ref.field != field)
                continue;
            auto it = m_refs.find(field);
            if (it == m_refs.end()) {
                auto file = m_engine->openTable(ref.file);
                store::Statement st = file->prepare(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL")
                                                        .arg(store::sql::quoteId(ref.target), file->qualifiedTable()));
                QSet<QString> values;
                while (st.step())
                    values.insert(st.column(0).toString());
                it = m_refs.insert(field, values);
            }
            return it.value();
        }
        return {};
    }

    // The referred values by themselves without the zeros in front.
    const QHash<QString, QString> &unpaddedTexts(const QString &field)
    {
        auto it = m_refsUnpadded.find(field);
        if (it == m_refsUnpadded.end()) {
            QHash<QString, QString> byUnpadded;
            for (const QString &v : texts(field))
                byUnpadded.insert(canonicalCode(v), v);
            it = m_refsUnpadded.insert(field, byUnpadded);
        }
        return it.value();
    }

    // The records already held, by their key, read once per pass.
    void loadKeys()
    {
        m_keys.clear();
        m_unpadded.clear();
        QStringList cols;
        for (const QString &k : m_def.key)
            cols << store::sql::quoteId(k);
        store::Statement st = m_file->prepare(
            QStringLiteral("SELECT rowid, %1 FROM %2").arg(cols.join(u','), m_file->qualifiedTable()));
        std::vector<QVariant> parts(m_def.key.size());
        while (st.step()) {
            for (int i = 0; i < int(parts.size()); ++i)
                parts[size_t(i)] = st.column(i + 1).toString();
            m_keys.insert(keyOf(parts), st.columnInt64(0));
            if (parts.size() == 1 && codeField(m_def.key.first()))
                m_unpadded.insert(canonicalCode(parts.front().toString()), parts.front().toString());
        }
    }

    // The code held that differs from the record's only in the zeros in
    // front; empty when there is none.
    static QString paddedTwin(const QHash<QString, QString> &held, const std::vector<QVariant> &parts)
    {
        if (held.isEmpty() || parts.size() != 1)
            return QString();
        const QString code = parts.front().toString();
        const QString twin = held.value(canonicalCode(code));
        return twin == code ? QString() : twin;
    }

    // What a record's code and the held twin's differ in, and what to do.
    QString twinReason(const QString &field, const QString &twin, const QString &code) const
    {
        if (unpadded(twin) == unpadded(code))
            return QStringLiteral("表中已有%1 '%2', 与 '%3' 只差前面的 0: %4").arg(field, twin, code, AsText);
        return QStringLiteral("表中已有%1 '%2' (带有空格或全角字符), 与 '%3' 是同一个: 请先改正表中的%1").arg(field, twin, code);
    }

    std::vector<QVariant> keyParts(const Record &r) const
    {
        std::vector<QVariant> parts;
        for (const QString &k : m_def.key)
            parts.push_back(r.values[size_t(m_file->columnIndex(k))].toString());
        return parts;
    }

    // The records a row stands for (several in a wide score sheet); false,
    // with its reasons, when the row is refused.
    bool recordsOf(const Row &row, std::vector<Record> &records, ImportOutcome &out)
    {
        Record base;
        base.values.resize(m_file->columns().size());
        base.given.resize(m_file->columns().size());
        const size_t refusedBefore = out.refused.size();
        auto cellAt = [&](int col) { return size_t(col) < row.cells.size() ? row.cells[size_t(col)] : Cell(); };
        auto shownAt = [&](int col) { return size_t(col) < row.shown.size() ? row.shown[size_t(col)] : QString(); };
        for (const auto &[col, field] : m_map) {
            if (scoreField(field.name) && absentMark(cellAt(col))) {
                addRow(m_absent, field.name, row.number); // the record goes in without this score
                continue;
            }
            QString reason;
            Cleaned cleaned;
            const auto v = convert(cellAt(col), shownAt(col), field, &cleaned, &reason);
            noteCleaned(field.name, row.number, cleaned);
            if (!v) {
                out.refused.push_back({row.number, field.name, reason});
                continue;
            }
            base.values[size_t(field.column)] = *v;
            base.given[size_t(field.column)] = true;
        }
        if (!m_wide) {
            records.push_back(base);
        } else {
            const Field score = fieldFor(m_def.wideValue);
            const int subject = m_file->columnIndex(QStringLiteral("科目"));
            for (const auto &[col, course] : m_courses) {
                const Cell cell = cellAt(col);
                if (!cell.isValid() || cell.toString().trimmed().isEmpty())
                    continue;
                if (absentMark(cell)) {
                    addRow(m_absent, course, row.number); // nothing is stored for an absent student
                    continue;
                }
                QString reason;
                Cleaned cleaned;
                const auto v = convert(cell, shownAt(col), score, &cleaned, &reason);
                noteCleaned(course, row.number, cleaned);
                if (!v) {
                    out.refused.push_back({row.number, course, reason});
                    continue;
                }
                Record r = base;
                r.values[size_t(subject)] = course;
                r.given[size_t(subject)] = true;
                r.values[size_t(score.column)] = *v;
                r.given[size_t(score.column)] = true;
                records.push_back(r);
            }
        }
        for (const QString &f : m_def.required) {
            const int c = m_file->columnIndex(f);
            if (!m_wide || f != QStringLiteral("科目")) {
                const QVariant &v = base.values[size_t(c)];
                if ((!v.isValid() || v.isNull()) && base.given[size_t(c)])
                    out.refused.push_back({row.number, f, QStringLiteral("不能为空")});
            }
        }
        for (const Reference &ref : m_def.references) {
            const int c = m_file->columnIndex(ref.field);
            for (const Record &r : records) {
                const QVariant &v = r.values[size_t(c)];
                if (v.isValid() && !v.isNull() && !texts(ref.field).contains(v.toString())) {
                    const QString twin = codeField(ref.field) ? paddedTwin(unpaddedTexts(ref.field), {v}) : QString();
                    out.refused.push_back({row.number, ref.field,
                                           twin.isEmpty() ? ref.reason
                                           : unpadded(twin) == unpadded(v.toString())
                                               ? QStringLiteral("%1 (表中有 '%2', 只差前面的 0: %3)").arg(ref.reason, twin, AsText)
                                               : QStringLiteral("%1 (表中有 '%2', 只差空格或全角字符: 请先改正表中的%3)").arg(ref.reason, twin, ref.field)});
                    break;
                }
            }
        }
        // A score above its course's full mark (100 unless set).
        const int subject = m_file->columnIndex(QStringLiteral("科目"));
        if (subject >= 0) {
            for (const Record &r : records) {
                const QVariant &course = r.values[size_t(subject)];
                for (const QString &f : {QStringLiteral("成绩"), QStringLiteral("第一次补考成绩"), QStringLiteral("第二次补考成绩")}) {
                    const int c = m_file->columnIndex(f);
                    if (c < 0 || !r.given[size_t(c)] || r.values[size_t(c)].isNull() || !r.values[size_t(c)].isValid())
                        continue;
                    const QString why = store::fullmarks::refusal(m_fullMarks, f, course.toString(), r.values[size_t(c)].toLongLong());
                    if (!why.isEmpty())
                        out.refused.push_back({row.number, m_wide ? course.toString() : f, why});
                }
            }
        }
        if (out.refused.size() != refusedBefore) {
            records.clear();
            return false;
        }
        return true;
    }

    bool changes(qint64 rowid, const Record &r)
    {
        const std::vector<QVariant> stored = m_file->fetch(rowid);
        for (size_t i = 0; i < r.values.size(); ++i) {
            if (r.given[i] && (i >= stored.size() || !sameValue(stored[i], r.values[i])))
                return true;
        }
        return false;
    }

    void insert(Record &r, qint64 number)
    {
        if (!m_def.numbered.isEmpty())
            r.values[size_t(m_file->columnIndex(m_def.numbered))] = QVariant(qint32(number));
        if (m_nextRowid == 0)
            m_nextRowid = m_file->beginAppend();
        // The field the table fills with the row id is filled here, so that
        // the change log holds the record as it is stored.
        if (m_autoNumber >= 0 && size_t(m_autoNumber) < r.values.size() && r.values[size_t(m_autoNumber)].isNull())
            r.values[size_t(m_autoNumber)] = QVariant(m_nextRowid);
        m_file->append(m_nextRowid++, r.values);
        m_wrote = true;
    }

    void update(qint64 rowid, const Record &r)
    {
        // Read under this transaction's write lock: nobody else changed it.
        m_file->update(rowid, r.values, r.given, 0, true);
        m_wrote = true;
    }

public:
    bool wrote() const { return m_wrote; }
    store::StoredTable &file() { return *m_file; }
    store::Engine &engine() { return *m_engine; }

private:
    const TableDef &m_def;
    QString m_path;
    ImportOptions m_options;
    store::Engine *m_engine = nullptr;
    std::shared_ptr<store::Engine> m_engineHold;
    std::shared_ptr<store::StoredTable> m_file;
    std::vector<std::pair<int, Field>> m_map;       // file column -> field
    std::vector<std::pair<int, QString>> m_other;   // the file's other columns
    std::vector<std::pair<int, QString>> m_courses; // wide form: file column -> course name
    bool m_wide = false;
    int m_keyColumn = -1; // the file column of the first key field
    int m_plainKeys = 0;  // rows so far whose code is of digits and letters
    RowsOf m_absent;      // scores marked absent, by course
    // The courses not out of 100, read once per import.
    QHash<QString, int> m_fullMarks = store::fullmarks::load();
    QHash<QString, qint64> m_keys;
    QHash<QString, QString> m_unpadded; // a single code key: held codes by themselves without leading zeros
    QHash<QString, QSet<QString>> m_refs;
    QHash<QString, QHash<QString, QString>> m_refsUnpadded;
    bool m_wrote = false;
    RowsOf m_trimmed, m_folded; // the rows whose values were cleaned, by field
    qint64 m_nextRowid = 0; // the next new record's row id, once appending
    int m_autoNumber = -1;  // the column filled with the row id (-1: none)
};

} // namespace

namespace {

ImportOutcome checkedImport(const QString &dataDir, const TableDef &def, const QString &file, const ImportOptions &options);

} // namespace

ImportOutcome importTable(const office::Clerk &clerk, const QString &dataDir, const TableDef &def,
                          const QString &file, const ImportOptions &options)
{
    // Looking at what a file would do is open to every clerk.
    if (!options.dryRun)
        office::requireMayChange(clerk);
    const store::Operation named(QStringLiteral("导入 %1").arg(def.name));
    // The limits on what a file may expand to keep memory well short of
    // this; should it run out all the same, the file is refused whole.
    try {
        return checkedImport(dataDir, def, file, options);
    } catch (const std::bad_alloc &) {
        throw store::Error(tooLarge(file));
    }
}

namespace {

ImportOutcome checkedImport(const QString &dataDir, const TableDef &def, const QString &file, const ImportOptions &options)
{
    if (options.dryRun) {
        Importer check(dataDir, def, file, options);
        return check.run(false);
    }
    // The backup before an import is taken before the write lock, and only
    // for a file that passes the check.
    if (beforeImport) {
        Importer check(dataDir, def, file, options);
        ImportOutcome first = check.run(false);
        if (!first.refused.empty() || first.cancelled)
            return first;
        beforeImport(dataDir);
    }
    // No progress window while the write lock is held: showing one would
    // hand the action over, and so end its transaction.
    ImportOptions locked = options;
    locked.progress = nullptr;
    locked.read.progress = nullptr;
    Importer importer(dataDir, def, file, locked);
    if (!importer.engine().inTransaction())
        importer.engine().syncExternal(true);
    // Everything from here on is read under the write lock: the keys held
    // are checked again, and what is written is what was checked.
    // Another program storing something between the look above and the
    // lock is no conflict for an import, which reads again under the lock
    // what it depends on: the change is picked up and the lock asked for
    // again, within the busy timeout.
    const QDeadlineTimer deadline(store::engineBusyTimeout());
    for (;;) {
        try {
            importer.engine().lockTable(importer.file(), false);
            break;
        } catch (const store::Conflict &) {
            if (importer.engine().inTransaction() || deadline.hasExpired())
                throw;
        }
    }
    ImportOutcome checked = importer.run(false);
    if (!checked.refused.empty() || checked.cancelled || checked.added + checked.updated == 0)
        return checked;
    ImportOutcome done = importer.run(true);
    if (done.written)
        importer.file().changedBy(nullptr);
    return done;
}

} // namespace

} // namespace exchange
