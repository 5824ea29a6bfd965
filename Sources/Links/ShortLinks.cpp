#include "Links/ShortLinks.h"

#include "Base/Text.h"

#include <QStringDecoder>

namespace ShortLinks {
namespace {

bool isValidHost(const QString& line) {
    if (!line.contains(u'.'))
        return false;
    for (char32_t scalar : line.toUcs4()) {
        if (!QChar::isLetterOrNumber(scalar) && scalar != U'.' && scalar != U'-')
            return false;
    }
    return true;
}

}

std::optional<QSet<QString>> parse(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    QSet<QString> hosts;
    qsizetype counted = 0, valid = 0;
    for (const QString& raw : Text::lines(text)) {
        const QString line = Text::lower(Text::trimmedHorizontal(raw));
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        ++counted;
        if (isValidHost(line)) {
            ++valid;
            hosts.insert(line);
        }
    }
    if (valid < 1000 || valid * 10 < counted * 9)
        return std::nullopt;
    return hosts;
}

}
