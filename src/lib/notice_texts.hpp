#pragma once

// Every text the player reads in a notice over the page, in every backend: one table, in
// Korean. Technical details (paths as the disk has them, error strings) go to the log only.
namespace tarion2::notice_texts {

// ---- the page ----

// The page was loaded again after its engine failed; whatever was not saved is gone.
inline constexpr const char* editor_restarted = "편집기가 멈춰서 다시 시작했습니다. 저장하지 않은 변경 내용은 사라졌습니다.";

// The engine failed again and again within a minute: no restart without the player's word.
inline constexpr const char* restarts_stopped_ask =
    "편집기가 1분 안에 계속 멈춰서 저절로 다시 시작하지 않았습니다. 다시 시작하면 저장하지 않은 변경 내용은 사라집니다.";

// The page's process does not answer; it may only be busy.
inline constexpr const char* page_unresponsive =
    "페이지가 응답하지 않습니다. 다시 시작하면 저장하지 않은 변경 내용은 사라집니다.";

// The engine was asked for the editor and has not answered.
inline constexpr const char* engine_did_not_start =
    "편집기를 띄우는 WebView2 런타임이 시작되지 않았습니다. 프로그램을 닫고 다시 실행해 주세요.";

// The player asked for a restart while saves run: the page is restarted once they end.
inline constexpr const char* restart_waits_for_saves = "저장이 끝나면 편집기를 다시 시작합니다.";

// ---- saves ----

inline constexpr const char* saved = "파일을 저장했습니다: ";        // then the file's path
inline constexpr const char* not_saved = "파일을 저장하지 못했습니다: "; // then its name and why
inline constexpr const char* no_space = "저장할 공간이 부족합니다";
inline constexpr const char* engine_stopped = "웹 엔진이 저장을 끝내지 못하고 멈췄습니다";
inline constexpr const char* engine_interrupted = "웹 엔진이 저장을 중단했습니다";
inline constexpr const char* not_written = "파일을 디스크에 쓰지 못했습니다";
inline constexpr const char* no_background_work = "저장 작업을 시작하지 못했습니다";
inline constexpr const char* save_cancelled = "저장을 취소했습니다: "; // then its name
inline constexpr const char* folder_not_opened = "폴더를 열지 못했습니다: "; // then the folder

// A minute after the close the saves still run: the window is back, the saves go on.
inline constexpr const char* saves_still_running =
    "저장이 1분 안에 끝나지 않아 창을 닫지 않았습니다. 저장은 계속되며, 끝나면 알려 드립니다.";
// Closing waits for no save the player paused: the window stays and asks.
inline constexpr const char* saves_paused =
    "일시 중지된 저장이 있어 창을 닫지 않았습니다. 저장을 계속하거나 취소해 주세요.";

// What the desktop shows at logout or shutdown while a save runs: short, as it is read in passing.
inline constexpr const char* session_end_blocked = "파일을 저장하는 중입니다.";

// ---- buttons ----

inline constexpr const char* close_notice = "닫기";
inline constexpr const char* keep_waiting = "기다리기";
inline constexpr const char* restart = "다시 시작";
inline constexpr const char* open_folder = "폴더 열기";
inline constexpr const char* cancel_saves = "저장 취소";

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
