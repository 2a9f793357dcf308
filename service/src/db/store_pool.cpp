#include "db/store_pool.h"

namespace zelta::db {

StoreLease::~StoreLease() {
    if (store_) {
        pool_->give_back(std::move(store_));
    }
}

Result<StoreLease> StorePool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto store = std::move(idle_.back());
            idle_.pop_back();
            return StoreLease(*this, std::move(store));
        }
    }
    ZELTA_TRY_ASSIGN(auto store, open_());
    return StoreLease(*this, std::move(store));
}

std::size_t StorePool::idle_count() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

void StorePool::give_back(std::unique_ptr<Store> store) {
    std::lock_guard lock(mutex_);
    // A lost connection is closed here, and the idle ones with it: the server they lead to went
    // away (a restart, say), and each would fail its next borrower once. The next borrower who
    // finds none idle opens a new one.
    if (store->broken()) {
        idle_.clear();
        return;
    }
    idle_.push_back(std::move(store));
}

}  // namespace zelta::db
