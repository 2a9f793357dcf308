#pragma once

#include <QString>

#include "common/result.h"

namespace zelta::plugins {

// Writes the entries of `folder` (its names, not the files' contents) through
// to the disk, so that a file just renamed into it is still there under its
// new name after a power cut. Blocking; a few milliseconds at most.
Result<void> sync_folder(const QString& folder);

}  // namespace zelta::plugins
