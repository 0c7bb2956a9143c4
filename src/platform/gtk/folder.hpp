#pragma once

#include "expected.hpp"
#include "file_descriptor.hpp"
#include "save_names.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarion2::platform::gtk {

// Every step of a save addresses its files by a plain name under a descriptor of their folder,
// opened once (openat and kin, never following a link): no name can lead out of the folder,
// whatever a name read from the disk says, and a folder renamed meanwhile is still the one.

// `path` as such a folder. Opened only to be addressed (O_PATH), so a folder this user may
// write in but not list is opened too.
Expected<FileDescriptor> open_folder(const std::filesystem::path& path);

// The names in `folder`; none when it cannot be listed.
std::vector<std::string> names_in(int folder);

// The entry `name` in `folder` itself, a link not followed; false when there is none.
bool status_in(int folder, const std::string& name, struct stat& status);

// Writes the file `name` in `folder`, or the folder's entries (name "."), from the caches to
// the disk. Where a file system cannot flush at all, there is nothing to wait for.
Status flush_in(int folder, const std::string& name);

// What tells a file from any other of the same name later.
FileIdentity identity_of(const struct stat& status);

bool same_file(const struct stat& a, const struct stat& b);

// Why `status` is not a plain file of this user's with no other name, if it is not.
const char* not_an_own_plain_file(const struct stat& status);

// An empty plain file of this user's with no other name: replacing it loses nothing.
bool is_own_empty_file(const struct stat& status);

} // namespace tarion2::platform::gtk
