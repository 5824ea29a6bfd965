#include "Fuzz/FuzzTarget.h"

#include "Bridge/Frames.h"
#include "Bridge/NativeHost.h"
#include "Bridge/Protocol.h"

// The browser's side of a host: frames one after another, read as the host reads them, and each
// body handled as the host handles it. The input is the whole of what the browser wrote.
FUZZ_TARGET(Frames) {
    qsizetype at = 0;
    const auto read = [&](qsizetype count) -> std::optional<QByteArray> {
        if (at >= bytes.size())
            return std::nullopt;
        const QByteArray taken = bytes.mid(at, count);
        at += taken.size();
        return taken;
    };
    while (const auto body = BrowserExtension::readFrame(read)) {
        fuzzCheck(body->size() <= qsizetype(BrowserExtension::maxFrame), "a body within the limit");
        const auto message = NativeHost::message(*body);
        if (!message)
            continue;
        fuzzCheck(!message->line.contains('\n'), "a relayed line holds no line feed");
        fuzzCheck(message->madeUpAnswers.size() <= 2, "at most two made-up answers");
        for (const QJsonObject& answer : message->madeUpAnswers)
            fuzzCheck(!BrowserExtension::frame(Protocol::line(answer).chopped(1)).isEmpty(), "an answer is framed");
    }
}
