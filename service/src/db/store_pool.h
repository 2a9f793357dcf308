#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/result.h"
#include "db/store.h"

namespace zelta::db {

class StorePool;

// A Store borrowed from a pool for the length of one request; it goes back when the lease ends.
class StoreLease {
public:
    StoreLease(StorePool& pool, std::unique_ptr<Store> store)
        : pool_(&pool), store_(std::move(store)) {}
    StoreLease(StoreLease&& other) noexcept = default;
    StoreLease& operator=(StoreLease&&) = delete;
    ~StoreLease();

    Store& operator*() const { return *store_; }
    Store* operator->() const { return store_.get(); }

private:
    StorePool* pool_;
    std::unique_ptr<Store> store_;
};

// Stores (database connections) shared by the threads that answer requests: a thread borrows
// one, uses it alone, and gives it back. Connections are opened when every open one is in use and
// kept for the next borrower, so their number follows the peak of concurrent requests.
// Thread-safe.
class StorePool {
public:
    using Opener = std::function<Result<std::unique_ptr<Store>>()>;

    explicit StorePool(Opener open) : open_(std::move(open)) {}
    StorePool(const StorePool&) = delete;
    StorePool& operator=(const StorePool&) = delete;

    [[nodiscard]] Result<StoreLease> acquire();
    // Connections opened and not lent out at the moment.
    std::size_t idle_count() const;

private:
    friend class StoreLease;
    void give_back(std::unique_ptr<Store> store);

    const Opener open_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Store>> idle_;
};

}  // namespace zelta::db
