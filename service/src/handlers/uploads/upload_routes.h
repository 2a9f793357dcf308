#pragma once

#include "handlers/auth/auth_context.h"
#include "handlers/uploads/image_store.h"
#include "net/router.h"

namespace zelta::uploads {

struct UploadServices {
    auth::AuthServices& auth;
    ImageStore& images;
};

// POST "/api/uploads/image" (signed in; multipart/form-data with one field "file") and
// GET "/uploads/images/{name}", where the stored images are served. `services` must outlive the
// router.
void add_upload_routes(net::Router& router, UploadServices& services);

}  // namespace zelta::uploads
