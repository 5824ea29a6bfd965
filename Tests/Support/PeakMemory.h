#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

// The most heap memory that was in use at once while run ran, above what was in use when it
// began, counted over every thread; nothing where there is no allocator hook to ask (builds
// without AddressSanitizer). One run at a time.
inline std::optional<std::size_t> peakMemory(const std::function<void()>& run) {
#if defined(__SANITIZE_ADDRESS__)
    static std::atomic<bool> watching{false};
    static std::atomic<long long> current{0};
    static std::atomic<long long> peak{0};
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                      [](const volatile void*, std::size_t size) {
                                          if (!watching)
                                              return;
                                          const long long now = current += static_cast<long long>(size);
                                          long long seen = peak.load();
                                          while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                                          }
                                      },
                                      [](const volatile void* pointer) {
                                          if (watching && pointer)
                                              current -=
                                                  static_cast<long long>(__sanitizer_get_allocated_size(pointer));
                                      })
        != 0;
    if (!installed)
        return std::nullopt;
    current = 0;
    peak = 0;
    watching = true;
    run();
    watching = false;
    return static_cast<std::size_t>(peak.load());
#else
    run();
    return std::nullopt;
#endif
}

// Runs a read of a planted file and expects it to end within 20 s, where the fault took minutes,
// and to keep less than `most` bytes of heap at once where that can be measured.
inline void expectBoundedRead(const std::function<void()>& read, std::size_t most, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    const auto peak = peakMemory(read);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << what;
    if (peak) {
        EXPECT_LT(*peak, most) << what;
    }
}
