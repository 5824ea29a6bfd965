#include "Fuzz/FuzzTarget.h"

#include "Bridge/Protocol.h"
#include "Bridge/Unix.h"

#include <algorithm>

// A peer's stream, cut into reads whose sizes come from the first byte, split into lines as a
// connection reads them; each line is then taken as a message of either socket.
FUZZ_TARGET(Lines) {
    if (bytes.isEmpty())
        return;
    const qsizetype readSize = 1 + qsizetype(static_cast<unsigned char>(bytes[0]));
    const QByteArray stream = bytes.mid(1);
    Unix::LineSplitter splitter;
    qsizetype delivered = 0;
    for (qsizetype at = 0; at < stream.size(); at += readSize) {
        splitter.add(QByteArrayView(stream).sliced(at, std::min(readSize, stream.size() - at)));
        while (const auto line = splitter.takeLine()) {
            fuzzCheck(!line->isEmpty() && !line->contains('\n'), "a line is non-empty and whole");
            delivered += line->size();
            if (const auto message = Protocol::message(*line)) {
                Protocol::request(*message, Protocol::Socket::application);
                Protocol::request(*message, Protocol::Socket::safari);
                Protocol::madeUpAnswers(*message);
            }
        }
        if (splitter.overflowing())
            return;
    }
    fuzzCheck(delivered <= stream.size() - stream.count('\n'), "no byte is delivered twice");
}
