#pragma once

#include <span>

#include "db/migrations.h"

namespace zelta::db {

// The service's schema, every version from the first. New versions are appended; an applied
// migration is never edited.
std::span<const Migration> service_migrations();

}  // namespace zelta::db
