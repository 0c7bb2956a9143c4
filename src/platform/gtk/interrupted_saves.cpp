#include "interrupted_saves.hpp"

#include "folder.hpp"
#include "publication_record.hpp"
#include "save_rules.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace tarion2::platform::gtk {

namespace {

// Beyond this many, what a pass leaves alone is counted, not told one by one.
constexpr std::size_t most_told = 8;

// An interrupted save found by a pass, its record locked until it is finished.
struct Interrupted {
    PublicationRecord record;
    unsigned number;  // of its reserved name
    std::string part; // its part file's name
};

class Pass {
public:
    Pass(const std::filesystem::path& folder, int fd, const NameEncoder& encode, const Warning& warn)
        : folder_(folder), fd_(fd), encode_(encode), warn_(warn) {}

    // Every record first: the names running saves claim must be known before any is taken.
    void look(const std::string& name, const std::string& part) {
        auto found = PublicationRecord::find(fd_, folder_, name);
        using State = FoundRecord::State;
        if (found.state == State::held) {
            if (found.claim) {
                claimed_.insert(found.claim->reserved);
            }
            return;
        }
        if (found.state == State::not_ours) {
            leave_alone(name, found.why);
            return;
        }
        auto& record = *found.record;
        const auto number = reserved_number(record.intent(), encode_);
        if (!number) {
            leave_alone(name, "its names are none this program gives");
            return;
        }
        struct stat status {};
        if (!status_in(fd_, part, status)) {
            record.remove(); // the part file took its name before the record could go
            return;
        }
        if (const char* why = not_an_own_plain_file(status)) {
            leave_alone(name, std::string("its part file is ") + why);
            return;
        }
        if (interrupted_.size() == most_finished_per_pass) {
            ++done_.later; // its lock goes with `found`
            return;
        }
        interrupted_.push_back({std::move(record), *number, part});
    }

    FinishingPass finish() {
        for (auto& save : interrupted_) {
            Publication publication(fd_, folder_, save.part, save.record.intent().requested, encode_, warn_);
            auto saved = publication.finish(std::move(save.record), save.number, claimed_);
            if (saved) {
                publication.remove_record();
                done_.finished.push_back(std::move(saved).value());
            } else {
                ++done_.later;
                tell("an interrupted save in " + folder_.string() + " cannot be finished yet: " + saved.error().message);
            }
        }
        if (told_ > most_told && warn_) {
            warn_(std::to_string(told_ - most_told) + " more in " + folder_.string() + " left alone");
        }
        return std::move(done_);
    }

private:
    void leave_alone(const std::string& name, const std::string& why) {
        ++done_.not_ours;
        tell("left alone in " + folder_.string() + ": " + name + " is no record of an interrupted save of this program (" +
             why + ")");
    }
    void tell(const std::string& message) {
        if (++told_ <= most_told && warn_) {
            warn_(message);
        }
    }

    const std::filesystem::path& folder_;
    int fd_;
    const NameEncoder& encode_;
    const Warning& warn_;
    std::set<std::string> claimed_;
    std::vector<Interrupted> interrupted_;
    FinishingPass done_;
    std::size_t told_ = 0;
};

} // namespace

FinishingPass finish_interrupted_saves(const std::filesystem::path& folder, const NameEncoder& encode,
                                       const Warning& warn) {
    const auto directory = open_folder(folder);
    if (!directory) {
        return {};
    }
    Pass pass(folder, directory.value().get(), encode, warn);
    for (const auto& name : names_in(directory.value().get())) {
        if (const auto part = part_file_of_record(name)) {
            pass.look(name, *part);
        }
    }
    return pass.finish();
}

} // namespace tarion2::platform::gtk
