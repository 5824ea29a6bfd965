#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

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
// The longest input a target's fuzzer makes when its command line names none (libFuzzer's own
// default is 4096 bytes), for readers whose faults lie only in long inputs. A -max_len given on
// the command line still wins: it comes later.
#define FUZZ_MAX_LENGTH(bytes)                                                                                         \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                                                     \
        static std::vector<char*> arguments;                                                                           \
        static char option[] = "-max_len=" #bytes;                                                                     \
        arguments.assign(*argv, *argv + *argc);                                                                        \
        arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), option);                                     \
        arguments.push_back(nullptr);                                                                                  \
        *argc = int(arguments.size()) - 1;                                                                             \
        *argv = arguments.data();                                                                                      \
        return 0;                                                                                                      \
    }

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
#define FUZZ_MAX_LENGTH(bytes)
bool registerFuzzTarget(const char* name, FuzzEntry entry);
#define FUZZ_TARGET(name)                                                                                              \
    static void fuzz##name(const QByteArray& bytes);                                                                   \
    [[maybe_unused]] static const bool registered##name = registerFuzzTarget(#name, fuzz##name);                       \
    static void fuzz##name(const QByteArray& bytes)
#endif
