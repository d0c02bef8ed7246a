// One part of a zip container (.xlsx, .ods), inflated a chunk at a time
// into a stream reader as it is read. What a part may expand to is bounded
// where it is kept: a text ends the reading with a refusal once it is
// longer than any cell of a real sheet.
#pragma once

#include "core/Error.h"
#include "exchange/Read.h"

#include <QXmlStreamReader>

#include <unzip.h>

namespace exchange {

class ZipPart {
public:
    ZipPart(unzFile zip, const QString &name, const QString &unreadable) : m_zip(zip), m_unreadable(unreadable)
    {
        if (unzLocateFile(zip, name.toUtf8().constData(), 0) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
            throw store::Error(unreadable);
        m_open = true;
    }
    ~ZipPart()
    {
        if (m_open)
            unzCloseCurrentFile(m_zip);
    }
    ZipPart(const ZipPart &) = delete;
    ZipPart &operator=(const ZipPart &) = delete;

    static bool has(unzFile zip, const QString &name) { return unzLocateFile(zip, name.toUtf8().constData(), 0) == UNZ_OK; }

    // The next token, inflating more of the part when the reader runs dry.
    QXmlStreamReader::TokenType readNext()
    {
        for (;;) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                if (xml.hasError())
                    throw store::Error(m_unreadable);
                return t;
            }
            char buffer[1 << 16];
            const int n = unzReadCurrentFile(m_zip, buffer, sizeof buffer);
            if (n < 0)
                throw store::Error(m_unreadable);
            if (n == 0)
                return QXmlStreamReader::EndDocument;
            xml.addData(QByteArray(buffer, n));
        }
    }
    // The text up to the end of the element the reader is in; the text of
    // the elements named in skip is left out.
    QString elementText(QLatin1StringView skip = {})
    {
        QString text;
        int depth = 1;
        while (depth > 0) {
            const auto t = readNext();
            if (t == QXmlStreamReader::EndDocument)
                break;
            if (t == QXmlStreamReader::StartElement) {
                if (!skip.isEmpty() && xml.name() == skip)
                    elementText();
                else
                    ++depth;
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            } else if (t == QXmlStreamReader::Characters) {
                text += xml.text();
                checkCell(text.size());
            }
        }
        return text;
    }

    QXmlStreamReader xml;

private:
    unzFile m_zip;
    QString m_unreadable;
    bool m_open = false;
};

} // namespace exchange
