// Gives an installer package made by wixl what wixl leaves to the moment, and what it cannot
// write. The times in its summary (wixl writes the clock's) and its package code (wixl draws
// one at random): the build passes both, so the same sources make the same package. The
// downgrade refusal in Korean, for a Korean Windows (wixl drops Korean text from the tables):
// the tables get code page 949, and the refusal one condition for a Korean user and one for
// every other. Upgrades from the same version (a package rebuilt with other contents, so
// another product code), which WiX's MajorUpgrade allows with an attribute wixl lacks.
// Usage: tarion2-msi-stamp PACKAGE.msi SECONDS_SINCE_1970 {PACKAGE-CODE} KOREAN-DOWNGRADE-MESSAGE
#include <glib/gstdio.h>
#include <libmsi.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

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

// Runs one SQL statement with its parameters (strings or numbers, in order).
template <typename... Parameters>
bool run(LibmsiDatabase* database, const char* sql, GError** error, const Parameters&... parameters) {
    const GObjectPtr<LibmsiQuery> query{libmsi_query_new(database, sql, error)};
    if (!query) return false;
    const GObjectPtr<LibmsiRecord> record{libmsi_record_new(sizeof...(Parameters))};
    guint field = 0;
    [[maybe_unused]] const auto set = [&](const auto& value) {
        ++field;
        if constexpr (std::is_integral_v<std::decay_t<decltype(value)>>) {
            libmsi_record_set_int(record.get(), field, static_cast<gint>(value));
        } else {
            libmsi_record_set_string(record.get(), field, std::string(value).c_str());
        }
    };
    (set(parameters), ...);
    return libmsi_query_execute(query.get(), sizeof...(Parameters) > 0 ? record.get() : nullptr, error) &&
           libmsi_query_close(query.get(), error);
}

// The first field of the first row a query gives, as text; empty when there is none.
std::string first_text(LibmsiDatabase* database, const char* sql, GError** error) {
    const GObjectPtr<LibmsiQuery> query{libmsi_query_new(database, sql, error)};
    if (!query || !libmsi_query_execute(query.get(), nullptr, error)) return {};
    const GObjectPtr<LibmsiRecord> row{libmsi_query_fetch(query.get(), nullptr)};
    if (!row) return {};
    gchar* text = libmsi_record_get_string(row.get(), 1);
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

// The tables' code page, as Windows' own tools set it: an import of the _ForceCodepage table.
bool set_code_page(LibmsiDatabase* database, int code_page, GError** error) {
    gchar* folder = g_dir_make_tmp("tarion2-msi-stamp-XXXXXX", error);
    if (folder == nullptr) return false;
    const std::string file = std::string(folder) + "/_ForceCodepage.idt";
    std::ofstream(file) << "\r\n\r\n" << code_page << "\t_ForceCodepage\r\n";
    const bool imported = libmsi_database_import(database, file.c_str(), error);
    g_remove(file.c_str());
    g_rmdir(folder);
    g_free(folder);
    return imported;
}

constexpr int korean_code_page = 949;
constexpr const char* downgrade = "NOT WIX_DOWNGRADE_DETECTED";
constexpr int korean_language = 1042;
constexpr int version_max_inclusive = 0x200; // msidbUpgradeAttributesVersionMaxInclusive

// The refusal of an older version: in Korean where the user's language is Korean, in the
// package's own English elsewhere. A launch condition that is false shows its message.
bool refuse_downgrades_in_korean(LibmsiDatabase* database, const char* korean, GError** error) {
    const std::string english = first_text(
        database, "SELECT `Description` FROM `LaunchCondition` WHERE `Condition` = 'NOT WIX_DOWNGRADE_DETECTED'", error);
    if (english.empty()) {
        if (*error == nullptr) g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "no downgrade refusal to translate");
        return false;
    }
    const std::string korean_user = std::string(" OR UserLanguageID = ") + std::to_string(korean_language);
    const std::string other_user = std::string(" OR UserLanguageID <> ") + std::to_string(korean_language);
    return set_code_page(database, korean_code_page, error) &&
           run(database, "DELETE FROM `LaunchCondition` WHERE `Condition` = 'NOT WIX_DOWNGRADE_DETECTED'", error) &&
           run(database, "INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES (?, ?)", error,
               std::string(downgrade) + other_user, korean) &&
           run(database, "INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES (?, ?)", error,
               std::string(downgrade) + korean_user, english);
}

// The upgrade finds an installed product of this very version too. Attributes is part of the
// table's key, which no UPDATE may change: the row is written anew.
bool upgrade_same_version(LibmsiDatabase* database, GError** error) {
    const GObjectPtr<LibmsiQuery> select{libmsi_query_new(
        database,
        "SELECT `UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, `Attributes`, `Remove`, `ActionProperty` "
        "FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
        error)};
    if (!select || !libmsi_query_execute(select.get(), nullptr, error)) return false;
    const GObjectPtr<LibmsiRecord> row{libmsi_query_fetch(select.get(), nullptr)};
    if (!row) {
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "no major upgrade to widen");
        return false;
    }
    constexpr guint attributes = 5;
    libmsi_record_set_int(row.get(), attributes, libmsi_record_get_int(row.get(), attributes) | version_max_inclusive);
    if (!libmsi_query_close(select.get(), error) ||
        !run(database, "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'", error))
        return false;
    const GObjectPtr<LibmsiQuery> insert{libmsi_query_new(
        database,
        "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, `Attributes`, `Remove`, "
        "`ActionProperty`) VALUES (?, ?, ?, ?, ?, ?, ?)",
        error)};
    return insert && libmsi_query_execute(insert.get(), row.get(), error) && libmsi_query_close(insert.get(), error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: tarion2-msi-stamp PACKAGE.msi SECONDS_SINCE_1970 {PACKAGE-CODE} KOREAN-DOWNGRADE-MESSAGE\n");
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
    if (!refuse_downgrades_in_korean(database.get(), argv[4], &error))
        return fail(package, "writing the Korean downgrade refusal", error);
    if (!upgrade_same_version(database.get(), &error)) return fail(package, "allowing upgrades of the same version", error);
    if (!libmsi_database_commit(database.get(), &error)) return fail(package, "writing it", error);
    return 0;
}
