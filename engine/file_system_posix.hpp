#pragma once

// What only the POSIX file system offers beside FileSystem::Real().

#include "engine/file_system.hpp"

namespace recipe {

// The system's file system as it is where the file system has no unnamed files (NFS, CIFS, FUSE):
// every temporary file has its name from the start. For the tests of that path.
FileSystem& NamedTemporariesFileSystem();

}  // namespace recipe
