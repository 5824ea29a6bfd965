#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// One entry per reader of outside bytes. Built with BREVANTO_FUZZER (clang, libFuzzer) each file
// becomes a fuzzer of its own; in the test build every entry is registered by name, and FuzzTests
// replays the files of corpus/<name>/ through it, so an input that once crashed stays fixed.
using FuzzEntry = void (*)(const QByteArray& bytes);

// Called before every input: puts a small public suffix list in place of the shared one, so that
// no input can start a download and the list's memo does not grow over a long run.
void prepareFuzzInput();

// The bytes as text: UTF-8, or raw UTF-16LE after a leading FF FE, which is how unpaired
// surrogates and NULs reach a reader, as they can through JSON escapes.
QString fuzzText(const QByteArray& bytes);

// A file of the process's own temporary folder holding the bytes, for readers that take a path.
QString fuzzFile(const QString& name, const QByteArray& bytes);

// A property every input must keep; a broken one aborts, so the fuzzer and the replay both see it.
void fuzzCheck(bool holds, const char* what);

#ifdef BREVANTO_FUZZER
#define FUZZ_TARGET(name)                                                                                              \
    static void fuzz##name(const QByteArray& bytes);                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                                \
        /* A copy, as every reader gets its bytes from a file: owned and NUL-terminated. */                            \
        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));                                  \
        prepareFuzzInput();                                                                                            \
        fuzz##name(bytes);                                                                                             \
        return 0;                                                                                                      \
    }                                                                                                                  \
    static void fuzz##name(const QByteArray& bytes)
#else
bool registerFuzzTarget(const char* name, FuzzEntry entry);
#define FUZZ_TARGET(name)                                                                                              \
    static void fuzz##name(const QByteArray& bytes);                                                                   \
    [[maybe_unused]] static const bool registered##name = registerFuzzTarget(#name, fuzz##name);                       \
    static void fuzz##name(const QByteArray& bytes)
#endif
