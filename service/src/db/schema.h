#pragma once

#include <span>

#include "db/migrations.h"

namespace zelta::db {

// The service's schema, every version from the first. New versions are appended; an applied
// migration is never edited.
std::span<const Migration> service_migrations();

// The same versions on PostgreSQL (pg_schema.cpp); version N there matches version N here, so a
// migration added to one is added to the other under the same number.
std::span<const Migration> postgres_migrations();

}  // namespace zelta::db
