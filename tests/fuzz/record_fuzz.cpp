// libFuzzer target for the reader of the records of interrupted saves, which come from folders
// others may write in: whatever a record holds, what it is read as names one plain file name
// for each of its names, reads back the same when written again, and a reserved name it is
// taken for is the numbered form of the requested name it says; nothing reads out of bounds
// or overflows (the build adds AddressSanitizer and UndefinedBehaviorSanitizer).
#include "save_names.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto intent = tarion2::read_publication_record(input);
    if (!intent) {
        return 0;
    }
    check(tarion2::is_plain_file_name(intent->requested, 4 * tarion2::longest_file_name));
    check(tarion2::is_plain_file_name(intent->reserved));
    check(tarion2::download_file_name(intent->requested) == intent->requested);
    check(tarion2::publication_record_text(*intent) == input);
    if (const auto number = tarion2::reserved_number(*intent, {})) {
        check(*number <= tarion2::most_numbered_names);
        check(tarion2::numbered_file_name(intent->requested, *number) == intent->reserved);
    }
    return 0;
}
