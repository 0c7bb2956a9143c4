#pragma once

#include "publication.hpp"
#include "save_names.hpp"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace tarion2::platform::gtk {

// What one pass over a folder did with the records of interrupted saves there.
struct FinishingPass {
    std::vector<std::filesystem::path> finished; // where they went
    std::size_t later = 0;                       // interrupted, left for a later pass or the player
    std::size_t not_ours = 0;                    // records this program did not write, left alone
};

// Finishes the saves in `folder` that a crash, a kill or an unplugged disk interrupted while
// they took a name by reservation (publication_record.hpp): each complete part file takes the
// name it had reserved while that is still provably its own empty reservation, else the first
// free one of a few from there, never replacing another file. Records held by running saves
// are left to them, and the names they claim are never taken. Whatever is not one of this
// program's records, with its part file, is left alone and told to `warn` (a few, then how
// many more); so is an interrupted save that cannot be finished yet. At most
// most_finished_per_pass saves are finished in one pass.
FinishingPass finish_interrupted_saves(const std::filesystem::path& folder, const NameEncoder& encode,
                                       const Warning& warn = {});

} // namespace tarion2::platform::gtk
