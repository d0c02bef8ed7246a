// Text files: the encoding (a byte order mark decides; otherwise UTF-8 when
// every byte sequence is valid UTF-8, else GB18030, which covers what a
// Chinese Windows calls "ANSI"), the separator, and RFC 4180 fields, quoted
// ones spanning lines included. Read in chunks, decoded as they come.
#include "exchange/Read.h"

#include "core/Error.h"
#include "exchange/NumberFormat.h"
#include "exchange/Write.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace exchange {

bool Row::blank() const
{
    for (const Cell &c : cells) {
        if (c.isValid() && !c.toString().trimmed().isEmpty())
            return false;
    }
    return true;
}

QString Row::text(size_t column) const
{
    if (column >= cells.size())
        return QString();
    if (column < shown.size() && !shown[column].isEmpty())
        return shown[column];
    const Cell &c = cells[column];
    if (c.typeId() == QMetaType::Double)
        return numberText(c.toDouble());
    if (c.typeId() == QMetaType::QDate)
        return c.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return c.toString();
}

void checkCell(qsizetype chars)
{
    if (chars > limits::CellChars)
        throw store::Error(QStringLiteral("文件中有一个单元格超过 %1 个字符, 不像是正常的表格: 请检查文件 (是否少了一个引号?)")
                               .arg(limits::CellChars));
}

void checkRow(qsizetype chars)
{
    if (chars > limits::RowChars)
        throw store::Error(QStringLiteral("文件中有一行的文字超过 %1 个字符, 不像是正常的表格: 请检查文件").arg(limits::RowChars));
}

QString tooLarge(const QString &path)
{
    return QStringLiteral("文件 '%1' 展开后的内容太多 (超过 %2 个字符), 超出了导入的上限: 请检查文件, 或把它分成几个文件导入")
        .arg(QFileInfo(path).fileName())
        .arg(limits::SharedChars);
}

namespace {

constexpr qint64 Chunk = 1 << 16;

// UTF-16 without a byte order mark: the zero high bytes of its ASCII
// characters (separators, digits, line ends) all on one side.
QString bomLess16(const QByteArray &head)
{
    qsizetype even = 0, odd = 0;
    const qsizetype n = head.size() & ~qsizetype(1);
    for (qsizetype i = 0; i < n; i += 2) {
        even += head[i] == 0;
        odd += head[i + 1] == 0;
    }
    const qsizetype pairs = n / 2;
    if (pairs < 4)
        return QString();
    if (odd * 10 >= pairs && even * 20 <= odd)
        return encoding::Utf16Le;
    if (even * 10 >= pairs && odd * 20 <= even)
        return encoding::Utf16Be;
    return QString();
}

// Whether the bytes are no text in any encoding: control bytes that no
// text file has, in numbers.
bool binary(const QByteArray &head)
{
    qsizetype control = 0;
    for (char ch : head) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1a && b != 0x1b)
            ++control;
    }
    return control * 16 > head.size();
}

QString cannotRead(const QString &path)
{
    return QStringLiteral("无法读取文件 '%1'").arg(QFileInfo(path).fileName());
}

// The byte order mark's encoding and length, or none.
QString bomOf(const QByteArray &head, int *length)
{
    if (head.startsWith("\xEF\xBB\xBF")) {
        *length = 3;
        return encoding::Utf8;
    }
    if (head.startsWith("\xFF\xFE")) {
        *length = 2;
        return encoding::Utf16Le;
    }
    if (head.startsWith("\xFE\xFF")) {
        *length = 2;
        return encoding::Utf16Be;
    }
    *length = 0;
    return QString();
}

QStringDecoder decoderFor(const QString &name)
{
    if (name == encoding::Utf16Le)
        return QStringDecoder(QStringDecoder::Utf16LE);
    if (name == encoding::Utf16Be)
        return QStringDecoder(QStringDecoder::Utf16BE);
    if (name == encoding::Utf8)
        return QStringDecoder(QStringDecoder::Utf8);
    // GB18030 (and GBK, its subset) come through ICU.
    return QStringDecoder(name.toLatin1().constData());
}

class CsvReader : public RowReader {
public:
    CsvReader(const QString &path, const ReadOptions &options) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw store::Error(cannotRead(path));
        int bomLength = 0;
        const QString bom = bomOf(m_file.peek(4), &bomLength);
        encoding = options.encoding.isEmpty() ? (bom.isEmpty() ? detectEncoding(path) : bom) : options.encoding;
        // A mark of the encoding read is not part of the text.
        if (!bom.isEmpty() && bom == encoding)
            m_file.seek(bomLength);
        m_decoder = decoderFor(encoding);
        if (!m_decoder.isValid())
            throw store::Error(QStringLiteral("不支持的编码 '%1'").arg(encoding));
        separator = options.separator.isNull() ? guessSeparator() : options.separator;
    }

    bool next(Row &row) override
    {
        row.cells.clear();
        row.shown.clear();
        row.number = ++m_rowNumber;
        if (!more())
            return false;
        QString field;
        qsizetype rowChars = 0;
        bool quoted = false, wasQuoted = false;
        for (;;) {
            if (!more()) {
                if (quoted)
                    throw store::Error(QStringLiteral("第%1行: 引号没有结束").arg(row.number));
                break;
            }
            const QChar c = m_text.at(m_pos++);
            if (field.size() >= limits::CellChars)
                checkCell(field.size() + 1);
            if (++rowChars > limits::RowChars)
                checkRow(rowChars);
            if (quoted) {
                if (c == u'"') {
                    if (more() && m_text.at(m_pos) == u'"') {
                        field += u'"';
                        ++m_pos;
                    } else {
                        quoted = false;
                    }
                } else {
                    field += c;
                }
            } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == separator) {
                if (row.cells.size() >= 16384)
                    checkRow(limits::RowChars + 1);
                row.cells.push_back(csvUnprotect(field));
                field.clear();
                wasQuoted = false;
            } else if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && more() && m_text.at(m_pos) == u'\n')
                    ++m_pos;
                break;
            } else {
                field += c;
            }
        }
        row.cells.push_back(csvUnprotect(field));
        return true;
    }

private:
    // Whether text is left, reading the next chunk when the buffer is used up.
    bool more()
    {
        while (m_pos >= m_text.size()) {
            if (m_file.atEnd())
                return false;
            const QByteArray bytes = m_file.read(Chunk);
            if (bytes.isEmpty())
                return false;
            m_text = m_decoder.decode(bytes);
            m_pos = 0;
            // A byte sequence the encoding does not have comes out as the
            // replacement character (a GB18030 file never holds one).
            const qsizetype bad = m_text.indexOf(QChar(QChar::ReplacementCharacter));
            if (m_decoder.hasError() || (bad >= 0 && encoding != encoding::Utf8)) {
                const qsizetype at = bad >= 0 ? bad : m_text.size();
                throw store::Error(QStringLiteral("文件第%1行不是 %2 编码的文字: 请选择文件的编码 (命令行: --encoding), "
                                                  "或在 Excel 或 WPS 中另存为 CSV UTF-8 后再导入")
                                       .arg(m_lines + QStringView(m_text).left(at).count(u'\n') + 1)
                                       .arg(encoding));
            }
            m_lines += m_text.count(u'\n');
        }
        return true;
    }

    // The header line's most frequent separator outside quotes; a comma
    // when it has none.
    QChar guessSeparator()
    {
        const qint64 start = m_file.pos();
        const QString head = decoderFor(encoding).decode(m_file.peek(Chunk));
        int counts[3] = {0, 0, 0};
        bool quoted = false;
        for (QChar c : head) {
            if (c == u'"')
                quoted = !quoted;
            else if (!quoted && (c == u'\n' || c == u'\r'))
                break;
            else if (!quoted && c == u',')
                ++counts[0];
            else if (!quoted && c == u';')
                ++counts[1];
            else if (!quoted && c == u'\t')
                ++counts[2];
        }
        m_file.seek(start);
        const QChar seps[3] = {u',', u';', u'\t'};
        int best = 0;
        for (int i = 1; i < 3; ++i) {
            if (counts[i] > counts[best])
                best = i;
        }
        return seps[best];
    }

    QFile m_file;
    QStringDecoder m_decoder;
    QString m_text;
    qsizetype m_pos = 0;
    qint64 m_lines = 0; // the line ends in the chunks decoded before this one
    int m_rowNumber = 0;
};

} // namespace

QString detectEncoding(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw store::Error(cannotRead(path));
    int bomLength = 0;
    const QString bom = bomOf(f.peek(4), &bomLength);
    if (!bom.isEmpty())
        return bom;
    if (const QString utf16 = bomLess16(f.peek(Chunk)); !utf16.isEmpty())
        return utf16;
    // Stateful, so that a character across two chunks decodes whole.
    QStringDecoder utf8(QStringDecoder::Utf8);
    while (!f.atEnd()) {
        const QString text = utf8.decode(f.read(Chunk)); // decoding happens on the conversion
        if (utf8.hasError())
            return encoding::Gb18030;
    }
    return encoding::Utf8;
}

std::unique_ptr<RowReader> openXlsx(const QString &path, const ReadOptions &options);
std::unique_ptr<RowReader> openOds(const QString &path, const ReadOptions &options);
std::unique_ptr<RowReader> openXls(const QString &path, const ReadOptions &options);

namespace {

QString saveAs(const QString &path)
{
    return QStringLiteral("文件 '%1' 不是能导入的表格或文本文件: 请另存为 .xlsx 或 .csv 后再导入").arg(QFileInfo(path).fileName());
}

// What the file is by its first bytes, whatever its name says: a zip
// container (.xlsx, .ods), an OLE compound file (.xls), or text.
std::unique_ptr<RowReader> openByContent(const QString &path, const ReadOptions &options)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw store::Error(cannotRead(path));
    const QByteArray head = f.read(Chunk);
    f.close();
    if (head.startsWith("PK\x03\x04")) {
        // An OpenDocument names itself in its first part, stored uncompressed.
        if (head.mid(30, 8) == "mimetype" && head.contains("application/vnd.oasis.opendocument.spreadsheet"))
            return openOds(path, options);
        if (QFileInfo(path).suffix().compare(QLatin1String("ods"), Qt::CaseInsensitive) == 0)
            return openOds(path, options);
        return openXlsx(path, options);
    }
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return openXls(path, options);
    if (options.encoding.isEmpty() && bomLess16(head).isEmpty() && binary(head))
        throw store::Error(saveAs(path));
    return std::make_unique<CsvReader>(path, options);
}

} // namespace

std::unique_ptr<RowReader> openRows(const QString &path, const ReadOptions &options)
{
    if (!QFileInfo::exists(path))
        throw store::Error(QStringLiteral("文件 '%1' 不存在").arg(path));
    try {
        return openByContent(path, options);
    } catch (const std::bad_alloc &) {
        throw store::Error(tooLarge(path));
    }
}

} // namespace exchange
