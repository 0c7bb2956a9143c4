// Gives an installer package made by wixl what wixl leaves to the moment: the times in its
// summary (wixl writes the clock's) and its package code (wixl draws one at random). The
// build passes both, so the same sources make the same package.
// Usage: tarion2-msi-stamp PACKAGE.msi SECONDS_SINCE_1970 {PACKAGE-CODE}
#include <libmsi.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Windows' FILETIME: 100-nanosecond steps since 1601-01-01.
constexpr guint64 filetime(guint64 unix_seconds) {
    constexpr guint64 seconds_from_1601_to_1970 = 11644473600;
    return (unix_seconds + seconds_from_1601_to_1970) * 10000000;
}

int fail(std::string_view package, std::string_view step, GError* raw_error) {
    const ErrorPtr error{raw_error};
    std::fprintf(stderr, "tarion2-msi-stamp: %.*s: %.*s: %s\n", static_cast<int>(package.size()), package.data(),
                 static_cast<int>(step.size()), step.data(), error ? error->message : "failed");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tarion2-msi-stamp PACKAGE.msi SECONDS_SINCE_1970 {PACKAGE-CODE}\n");
        return 2;
    }
    const char* package = argv[1];
    const std::string_view seconds_text = argv[2];
    const char* package_code = argv[3];
    guint64 seconds = 0;
    const auto [end, parse_error] = std::from_chars(seconds_text.data(), seconds_text.data() + seconds_text.size(), seconds);
    if (parse_error != std::errc{} || end != seconds_text.data() + seconds_text.size()) {
        std::fprintf(stderr, "tarion2-msi-stamp: not a number of seconds: %s\n", argv[2]);
        return 2;
    }

    GError* error = nullptr;
    const GObjectPtr<LibmsiDatabase> database{libmsi_database_new(package, LIBMSI_DB_FLAGS_TRANSACT, nullptr, &error)};
    if (!database) return fail(package, "opening it", error);
    const GObjectPtr<LibmsiSummaryInfo> summary{libmsi_summary_info_new(database.get(), 3, &error)};
    if (!summary) return fail(package, "reading its summary", error);

    const guint64 time = filetime(seconds);
    if (!libmsi_summary_info_set_filetime(summary.get(), LIBMSI_PROPERTY_CREATED_TM, time, &error) ||
        !libmsi_summary_info_set_filetime(summary.get(), LIBMSI_PROPERTY_LASTSAVED_TM, time, &error) ||
        !libmsi_summary_info_set_string(summary.get(), LIBMSI_PROPERTY_UUID, package_code, &error))
        return fail(package, "changing its summary", error);
    if (!libmsi_summary_info_persist(summary.get(), &error)) return fail(package, "writing its summary", error);
    if (!libmsi_database_commit(database.get(), &error)) return fail(package, "writing it", error);
    return 0;
}
