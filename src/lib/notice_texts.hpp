#pragma once

// What the window tells the player when the editor's engine fails, in every backend.
namespace tarion2::notice_texts {

// The page was loaded again after its engine failed; whatever was not saved is gone.
inline constexpr const char* editor_restarted = "편집기가 멈춰서 다시 시작했습니다. 저장하지 않은 변경 내용은 사라졌습니다.";

// The engine failed again and again within a minute: the editor is left as it is.
inline constexpr const char* restarts_stopped =
    "편집기가 계속 멈춰서 다시 시작하지 않았습니다. 프로그램을 닫고 다시 실행해 주세요.";

// The engine was asked for the editor and has not answered.
inline constexpr const char* engine_did_not_start =
    "편집기를 띄우는 WebView2 런타임이 시작되지 않았습니다. 프로그램을 닫고 다시 실행해 주세요.";

// The button that closes a notice.
inline constexpr const char* close_notice = "닫기";

// The dialog of the Windows program when its web view cannot be created, in both languages:
// it is shown before the window goes, so it must reach a player of either.
namespace web_view_failed {

struct Text {
    const char* korean;
    const char* english;
};

inline constexpr Text failed{"편집기가 웹 보기를 시작하지 못했습니다.", "The editor could not start its web view."};
// Another copy of the program holds the engine's data with other options.
inline constexpr Text close_every_window{"열려 있는 tarion2 창을 모두 닫은 뒤 다시 실행해 주세요.",
                                         "Close every tarion2 window, then start it again."};
inline constexpr Text start_again{"프로그램을 다시 실행해 주세요. 계속 이러면 WebView2 런타임을 다시 설치해 주세요.",
                                  "Start it again. If this keeps happening, reinstall the WebView2 Runtime."};
inline constexpr Text error_code{"오류 코드", "Error code"};

} // namespace web_view_failed

} // namespace tarion2::notice_texts
