// Pages of a PDF coded or decoded side by side: each page is independent
// work, taken in turn by a few threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace tarvexfmt {

// Runs f(i) for every i in [0, n) on up to `threads` threads (0: one per
// core, at most 8). Every item runs; the exception of the lowest index that
// threw, if any, is rethrown.
inline void pdfeach(size_t n, int threads, const std::function<void(size_t)> &f) {
    size_t t = threads > 0 ? size_t(threads) : std::min<size_t>(8, std::thread::hardware_concurrency());
    t = std::clamp<size_t>(t, 1, n ? n : 1);
    std::vector<std::exception_ptr> errors(n);
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) {
            try {
                f(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    for (size_t k = 1; k < t; k++)
        pool.emplace_back(worker);
    worker();
    for (std::thread &th : pool)
        th.join();
    for (const std::exception_ptr &e : errors)
        if (e) std::rethrow_exception(e);
}

} // namespace tarvexfmt
